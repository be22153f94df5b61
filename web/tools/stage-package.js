// Lays out the npm package in a build tree: the package's own files from web/, the
// repository's LICENSE, the manifest as it is published (no scripts, no development
// packages), and in dist/ the builds of src/index.js: ES module and CommonJS, for Node and
// for browsers. The wasm (base64) and the worker's source are files of their own that every
// build imports, so a bundler drops them from a program that uses neither.
//   node stage-package.js <norvak_module.js> <norvak_module.wasm> <package dir>
'use strict';
const fs = require('fs');
const path = require('path');
const { findEsbuild, cSide, workerBundle, bundleText } = require('./bundle.js');

const [loader, wasm, packageDir] = process.argv.slice(2);
if (!packageDir) throw new Error('usage: stage-package.js <loader.js> <module.wasm> <package dir>');
const web = path.join(__dirname, '..');
const root = path.join(web, '..');

// The published manifest: what a user installs needs no scripts or development packages,
// and only the source's manifest is kept from being published by mistake.
function publishedManifest(manifest) {
  const published = { ...manifest };
  delete published.private;
  delete published.scripts;
  delete published.devDependencies;
  return published;
}

async function main() {
  const esbuild = findEsbuild();
  if (!esbuild) throw new Error('esbuild is not installed: run npm ci --prefix web');
  const manifest = JSON.parse(fs.readFileSync(path.join(web, 'package.json'), 'utf8'));
  const dist = path.join(packageDir, 'dist');
  fs.rmSync(packageDir, { recursive: true, force: true });
  fs.mkdirSync(dist, { recursive: true });
  for (const file of ['README.md', 'index.d.ts', 'index.d.mts'])
    fs.copyFileSync(path.join(web, file), path.join(packageDir, file));
  fs.copyFileSync(path.join(root, 'LICENSE'), path.join(packageDir, 'LICENSE'));
  fs.writeFileSync(path.join(packageDir, 'package.json'), `${JSON.stringify(publishedManifest(manifest), null, 2)}\n`);

  const side = cSide(loader, wasm);
  const worker = await workerBundle(esbuild, side);
  const shared = (format) => (format === 'esm' ? 'mjs' : 'cjs');
  for (const format of ['esm', 'cjs']) {
    const exported = format === 'esm' ? 'export default ' : 'module.exports = ';
    fs.writeFileSync(
      path.join(dist, `wasm.${shared(format)}`),
      `// The codec's WebAssembly module, base64.\n${exported}${JSON.stringify(side.wasm)};\n`,
    );
    fs.writeFileSync(
      path.join(dist, `worker.${shared(format)}`),
      `// The source of the worker loadWorker starts.\n${exported}${JSON.stringify(worker)};\n`,
    );
    for (const platform of ['node', 'browser']) {
      const text = await bundleText(esbuild, side, {
        entry: path.join(web, 'src', 'index.js'),
        format,
        platform,
        requireFor: platform === 'node' ? `node-${format}` : 'browser',
        thread: platform,
        shared: shared(format),
      });
      fs.writeFileSync(path.join(dist, `${platform}.${shared(format)}`), text);
    }
  }

  const names = Object.values(side.codes).filter((name) => name !== 'NORVAK_OK');
  fs.writeFileSync(
    path.join(dist, 'norvak_status.d.ts'),
    `/** The C API's failure statuses by name, read from norvak.h when the package was built. */\n` +
      `export type NorvakStatusCode =\n${names.map((name) => `  | '${name}'`).join('\n')};\n`,
  );
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
