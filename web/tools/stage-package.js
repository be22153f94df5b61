// Lays out the npm package in a build tree: the package's own files from web/, the
// repository's LICENSE, and the generated ones in dist/: the Emscripten loader as it is,
// the wasm as a base64 string in a CommonJS file (it loads anywhere without a server or
// bundler setting), the status codes read from norvak.h with their type, and the worker's
// whole source as a string.
//   node stage-package.js <norvak_module.js> <norvak_module.wasm> <web dir> <package dir>
'use strict';
const fs = require('fs');
const path = require('path');
const { statusCodes } = require('./tables.js');
const { workerSource } = require('./worker-source.js');

const [loader, wasm, webDir, packageDir] = process.argv.slice(2);
if (!packageDir) throw new Error('usage: stage-package.js <loader.js> <module.wasm> <web dir> <package dir>');
const root = path.join(webDir, '..');

const manifest = JSON.parse(fs.readFileSync(path.join(webDir, 'package.json'), 'utf8'));
const own = manifest.files.filter((name) => !name.startsWith('dist/') && name !== 'LICENSE');
for (const file of own.concat('package.json')) {
  fs.mkdirSync(path.dirname(path.join(packageDir, file)), { recursive: true });
  fs.copyFileSync(path.join(webDir, file), path.join(packageDir, file));
}
fs.copyFileSync(path.join(root, 'LICENSE'), path.join(packageDir, 'LICENSE'));

const dist = path.join(packageDir, 'dist');
fs.mkdirSync(dist, { recursive: true });
fs.copyFileSync(loader, path.join(dist, 'norvak_module.js'));
const base64 = fs.readFileSync(wasm).toString('base64');
fs.writeFileSync(path.join(dist, 'norvak_wasm.js'),
  `// The codec's WebAssembly module, base64.\nmodule.exports = '${base64}';\n`);

const codes = statusCodes(fs.readFileSync(path.join(root, 'include', 'norvak', 'norvak.h'), 'utf8'));
fs.writeFileSync(path.join(dist, 'norvak_status.js'),
  `// The C API's norvak_status values by number, read from norvak.h when the package was built.\n` +
  `module.exports = ${JSON.stringify(codes, null, 2)};\n`);
const names = Object.values(codes).filter((name) => name !== 'NORVAK_OK');
fs.writeFileSync(path.join(dist, 'norvak_status.d.ts'),
  `/** The C API's failure statuses by name, read from norvak.h when the package was built. */\n` +
  `export type NorvakStatusCode =\n${names.map((name) => `  | '${name}'`).join('\n')};\n`);

fs.writeFileSync(path.join(dist, 'norvak_worker.js'),
  `// The source of the worker loadWorker starts.\nmodule.exports = ${JSON.stringify(workerSource(loader, codes))};\n`);
