// Makes the one-file page: the template (markup and style) with the script bundled from
// page/main.js written into it, the worker's source, the wasm (base64) and the program's
// texts inside the script. Fails when a status the codec counts as damage has no Chinese
// text on the page.
//   node build-page.js <norvak_module.js> <norvak_module.wasm> <version> <out.html>
'use strict';
const fs = require('fs');
const path = require('path');
const { findEsbuild, cSide, workerBundle, bundleText } = require('./bundle.js');

const [loader, wasm, version, out] = process.argv.slice(2);
if (!out) throw new Error('usage: build-page.js <loader.js> <module.wasm> <version> <out.html>');
const page = path.join(__dirname, '..', 'page');

// Asks the built module which statuses are damage.
async function damageStatuses(side) {
  const module = { exports: {} };
  new Function('module', 'exports', 'require', '__dirname', side.loader)(module, module.exports, require, __dirname);
  const codec = await module.exports({ wasmBinary: fs.readFileSync(wasm), print: () => {}, printErr: () => {} });
  return (status) => codec._norvak_web_is_damage(status) !== 0;
}

async function main() {
  const esbuild = findEsbuild();
  if (!esbuild) throw new Error('esbuild is not installed: run npm ci --prefix web');
  const side = cSide(loader, wasm);
  const { damageWithoutText } = await import(path.join(page, 'texts.js'));
  const missing = damageWithoutText(side.codes, await damageStatuses(side));
  if (missing.length) throw new Error(`page/texts.js has no Chinese damage text for ${missing.join(', ')}`);

  const script = await bundleText(esbuild, side, {
    entry: path.join(page, 'main.js'),
    format: 'iife',
    platform: 'browser',
    requireFor: 'browser',
    thread: 'browser',
    workerSource: await workerBundle(esbuild, side),
    minify: true,
  });
  const replacements = {
    '@VERSION@': version,
    // Nothing in the script may end the <script> element it sits in.
    '/*@PAGE_SCRIPT@*/': script.replace(/<\/script/gi, '<\\/script').replace(/<!--/g, '<\\!--'),
  };
  let html = fs.readFileSync(path.join(page, 'norvak.html'), 'utf8');
  for (const [placeholder, value] of Object.entries(replacements)) {
    if (!html.includes(placeholder)) throw new Error(`the template lacks ${placeholder}`);
    html = html.split(placeholder).join(value);
  }
  fs.writeFileSync(out, html);
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
