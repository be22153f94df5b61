// Makes the one-file page: the template with the worker's source, the wasm (base64), the
// editor's modules and the program's texts (from its table, so the page says what the program says) written into it.
//   node build-page.js <page dir> <norvak_module.js> <norvak_module.wasm> <version> <out.html>
'use strict';
const fs = require('fs');
const path = require('path');
const { statusCodes, programTexts } = require('./tables.js');
const { workerSource } = require('./worker-source.js');

const [pageDir, loader, wasm, version, out] = process.argv.slice(2);
if (!out) throw new Error('usage: build-page.js <page dir> <loader.js> <module.wasm> <version> <out.html>');
const root = path.join(__dirname, '..', '..');

// A JavaScript literal that cannot end the <script> element it sits in.
const literal = (value) => JSON.stringify(value).replace(/</g, '\\u003c');

// The editor's modules, each in a function of its own: `const <name> = (...)();`.
const editorModules = [['hexView', 'hex.js'], ['numberValues', 'values.js'], ['valueSearch', 'search.js'], ['valueNarrowing', 'narrow.js'], ['contentCompare', 'compare.js'], ['editHistory', 'history.js'], ['placeMarks', 'marks.js']].map(([name, file]) =>
  `const ${name} = (() => {\nconst module = { exports: {} };\n${fs.readFileSync(path.join(__dirname, '..', 'editor', file), 'utf8')}\nreturn module.exports;\n})();`).join('\n');

const codes = statusCodes(fs.readFileSync(path.join(root, 'include', 'norvak', 'norvak.h'), 'utf8'));
const replacements = {
  '@VERSION@': version,
  '/*@WORKER_SOURCE@*/': literal(workerSource(loader, codes)),
  '/*@WASM_BASE64@*/': literal(fs.readFileSync(wasm).toString('base64')),
  '/*@PROGRAM_TEXTS@*/': literal(programTexts(fs.readFileSync(path.join(root, 'src', 'commands', 'messages.h'), 'utf8'))),
  '/*@STATUS_CODES@*/': literal(codes),
  '/*@EDITOR_MODULES@*/': editorModules.replace(/<\/script/gi, '<\\/script'),
};
let page = fs.readFileSync(path.join(pageDir, 'norvak.html'), 'utf8');
for (const [placeholder, value] of Object.entries(replacements)) {
  if (!page.includes(placeholder)) throw new Error(`the template lacks ${placeholder}`);
  page = page.split(placeholder).join(value);
}
fs.writeFileSync(out, page);
