// The worker's whole source as one classic script, for the page and for the package:
// the Emscripten loader, the status table, the marshalling code and the worker itself.
'use strict';
const fs = require('fs');
const path = require('path');

function workerSource(loader, codes) {
  const src = path.join(__dirname, '..', 'src');
  return [
    fs.readFileSync(loader, 'utf8'),
    `const NORVAK_STATUS_CODES = ${JSON.stringify(codes)};`,
    fs.readFileSync(path.join(src, 'marshal.js'), 'utf8'),
    fs.readFileSync(path.join(src, 'worker.js'), 'utf8'),
  ].join('\n;\n');
}

module.exports = { workerSource };
