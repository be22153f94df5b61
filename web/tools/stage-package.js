// Lays out the npm package in a build tree: the package's own files from web/, and the
// generated ones in dist/: the Emscripten loader as it is, and the wasm as a base64 string
// in a CommonJS file (it loads anywhere without a server or bundler setting).
//   node stage-package.js <norvak_module.js> <norvak_module.wasm> <web dir> <package dir>
'use strict';
const fs = require('fs');
const path = require('path');

const [loader, wasm, webDir, packageDir] = process.argv.slice(2);
if (!packageDir) throw new Error('usage: stage-package.js <loader.js> <module.wasm> <web dir> <package dir>');

const manifest = JSON.parse(fs.readFileSync(path.join(webDir, 'package.json'), 'utf8'));
for (const file of manifest.files.filter((name) => !name.startsWith('dist/')).concat('package.json')) {
  fs.mkdirSync(path.dirname(path.join(packageDir, file)), { recursive: true });
  fs.copyFileSync(path.join(webDir, file), path.join(packageDir, file));
}
const dist = path.join(packageDir, 'dist');
fs.mkdirSync(dist, { recursive: true });
fs.copyFileSync(loader, path.join(dist, 'norvak_module.js'));
const base64 = fs.readFileSync(wasm).toString('base64');
fs.writeFileSync(path.join(dist, 'norvak_wasm.js'),
  `// The codec's WebAssembly module, base64.\nmodule.exports = '${base64}';\n`);
