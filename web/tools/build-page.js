// Makes the one-file page: the template with the worker's source (Emscripten loader, the
// marshalling code and the worker's own script) and the wasm, base64, written into it.
//   node build-page.js <page dir> <norvak_module.js> <norvak_module.wasm> <version> <out.html>
'use strict';
const fs = require('fs');
const path = require('path');

const [pageDir, loader, wasm, version, out] = process.argv.slice(2);
if (!out) throw new Error('usage: build-page.js <page dir> <loader.js> <module.wasm> <version> <out.html>');

// A JavaScript string literal that cannot end the <script> element it sits in.
const literal = (text) => JSON.stringify(text).replace(/</g, '\\u003c');

const workerSource = [
  fs.readFileSync(loader, 'utf8'),
  fs.readFileSync(path.join(__dirname, '..', 'src', 'marshal.js'), 'utf8'),
  fs.readFileSync(path.join(pageDir, 'worker.js'), 'utf8'),
].join('\n;\n');

const replacements = {
  '@VERSION@': version,
  '/*@WORKER_SOURCE@*/': literal(workerSource),
  '/*@WASM_BASE64@*/': literal(fs.readFileSync(wasm).toString('base64')),
};
let page = fs.readFileSync(path.join(pageDir, 'norvak.html'), 'utf8');
for (const [placeholder, value] of Object.entries(replacements)) {
  if (!page.includes(placeholder)) throw new Error(`the template lacks ${placeholder}`);
  page = page.split(placeholder).join(value);
}
fs.writeFileSync(out, page);
