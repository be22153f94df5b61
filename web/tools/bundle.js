// Bundles the page's and the package's ES modules with esbuild. What the C++ build makes or
// declares comes in as modules of their own, so that it is never copied by hand:
//   norvak:tables  the C API's status names (norvak.h) and the program's texts (messages.h)
//   norvak:loader  the Emscripten loader, as a function that starts the module
//   norvak:wasm    the wasm, base64
//   norvak:worker  the worker's whole source, one classic script
//   norvak:thread  how a worker is started: a Web Worker, or a Node worker thread
'use strict';
const fs = require('fs');
const path = require('path');
const { statusCodes, programTexts } = require('./tables.js');

const web = path.join(__dirname, '..');
const root = path.join(web, '..');

// esbuild comes from web/'s lock file; null when `npm ci --prefix web` has not run.
function findEsbuild() {
  try {
    return require(require.resolve('esbuild', { paths: [web] }));
  } catch {
    return null;
  }
}

// The facts of the C side and the Emscripten build's files.
function cSide(loaderPath, wasmPath) {
  const codes = statusCodes(fs.readFileSync(path.join(root, 'include', 'norvak', 'norvak.h'), 'utf8'));
  return {
    codes,
    texts: programTexts(fs.readFileSync(path.join(root, 'src', 'commands', 'messages.h'), 'utf8')),
    loader: fs.readFileSync(loaderPath, 'utf8'),
    wasm: wasmPath ? fs.readFileSync(wasmPath).toString('base64') : '',
  };
}

// The loader runs inside a function of ours, so that it starts nothing on import and a
// bundler drops it when unused. Its Node branch asks for `fs` and `path` through the
// require it is given (none in a browser), which no bundler then tries to resolve.
function loaderModule(loader, nodeRequire) {
  const source = loader.replace(/\brequire\(/g, 'nodeRequire(');
  return [
    nodeRequire.imports || '',
    '/* @__NO_SIDE_EFFECTS__ */',
    'export function createNorvakModule(settings) {',
    `  const nodeRequire = ${nodeRequire.value};`,
    "  const __dirname = '.'; // where it would look for files: it is given the wasm instead",
    '  const module = { exports: {} };',
    '  const exports = module.exports;',
    source,
    '  return module.exports(settings);',
    '}',
  ].join('\n');
}

// The require the loader gets, by where the bundle runs.
const REQUIRES = {
  browser: { value: 'undefined' },
  worker: { value: "typeof require === 'function' ? require : undefined" },
  'node-cjs': { value: 'require' },
  'node-esm': { imports: "import { createRequire } from 'node:module';", value: 'createRequire(import.meta.url)' },
};

function plugin(side, { workerSource = '', requireFor, thread, shared }) {
  const values = {
    tables: () => {
      const named = Object.fromEntries(Object.entries(side.codes).map(([number, name]) => [name, Number(number)]));
      return (
        `export const STATUS_NAMES = ${JSON.stringify(side.codes)};\nexport const STATUS = ${JSON.stringify(named)};\n` +
        `export const PROGRAM_TEXTS = ${JSON.stringify(side.texts)};\n`
      );
    },
    loader: () => loaderModule(side.loader, REQUIRES[requireFor]),
    wasm: () => `export default ${JSON.stringify(side.wasm)};\n`,
    worker: () => `export default ${JSON.stringify(workerSource)};\n`,
  };
  return {
    name: 'norvak',
    setup(build) {
      build.onResolve({ filter: /^norvak:/ }, ({ path: name }) => {
        const what = name.slice('norvak:'.length);
        if (what === 'thread') return { path: path.join(web, 'src', `thread-${thread}.js`) };
        // The package's builds share these two files, next to them.
        if (shared && (what === 'wasm' || what === 'worker')) return { path: `./${what}.${shared}`, external: true };
        if (!(what in values)) return { errors: [{ text: `no generated module ${name}` }] };
        return { path: what, namespace: 'norvak', sideEffects: false };
      });
      build.onLoad({ filter: /.*/, namespace: 'norvak' }, ({ path: what }) => ({
        contents: values[what](),
        loader: 'js',
      }));
    },
  };
}

// The worker's source: one classic script for a browser worker and a Node worker thread.
async function workerBundle(esbuild, side) {
  const result = await esbuild.build({
    entryPoints: [path.join(web, 'src', 'worker.js')],
    bundle: true,
    write: false,
    format: 'iife',
    platform: 'neutral',
    target: 'es2022',
    minify: true,
    external: ['worker_threads'],
    plugins: [plugin(side, { requireFor: 'worker', thread: 'browser' })],
    logLevel: 'silent',
  });
  return result.outputFiles[0].text;
}

// One bundle of `entry` as text.
async function bundleText(
  esbuild,
  side,
  { entry, format, platform, requireFor, thread, workerSource, shared, minify = false },
) {
  const result = await esbuild.build({
    entryPoints: [entry],
    bundle: true,
    write: false,
    format,
    platform,
    target: 'es2022',
    minify,
    legalComments: 'none',
    plugins: [plugin(side, { workerSource, requireFor, thread, shared })],
    logLevel: 'silent',
  });
  return result.outputFiles[0].text;
}

module.exports = { findEsbuild, cSide, workerBundle, bundleText };
