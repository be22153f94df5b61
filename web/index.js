// norvak for JavaScript: decode, encode and pack the game's packed saves with the same C++
// codec as the program, compiled to WebAssembly. Works in Node 20 and in browsers.
'use strict';
const createNorvakModule = require('./dist/norvak_module.js');
const wasmBase64 = require('./dist/norvak_wasm.js');
const { bindNorvakCodec, NorvakError } = require('./src/marshal.js');

const PAGE_BYTES = 65536;
// The module needs this much memory to start (its stack and static data).
const MINIMUM_MEMORY = 16 * 1024 * 1024;

function wasmBytes() {
  if (typeof Buffer === 'function') return Buffer.from(wasmBase64, 'base64');
  const text = atob(wasmBase64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// Starts one instance of the codec. Its memory grows as needed up to 2 GiB, or up to
// options.maximumMemory bytes (at least 16 MiB).
async function load(options = {}) {
  const settings = { wasmBinary: wasmBytes(), print: () => {}, printErr: () => {} };
  if (options.maximumMemory !== undefined) {
    const pages = Math.floor(options.maximumMemory / PAGE_BYTES);
    if (!(pages * PAGE_BYTES >= MINIMUM_MEMORY))
      throw new RangeError(`maximumMemory must be at least ${MINIMUM_MEMORY} bytes`);
    settings.wasmMemory = new WebAssembly.Memory({ initial: MINIMUM_MEMORY / PAGE_BYTES, maximum: pages });
  }
  return bindNorvakCodec(await createNorvakModule(settings));
}

module.exports = { load, NorvakError };
