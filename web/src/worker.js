// The worker of the page and of the package's async API: starts the codec from the wasm
// bytes it is sent, then runs the jobs it is given one after another, reading Blob inputs
// slice by slice, and reports progress in bytes. Loaded as a plain script after the
// Emscripten loader, the status table and marshal.js, in a browser worker or a Node one.
'use strict';

/* global createNorvakModule, bindNorvakCodec, moduleSettings, sourceOf, NorvakError */
const parentPort = typeof require === 'function' && typeof importScripts !== 'function'
  ? require('worker_threads').parentPort : null;
const send = parentPort ? (message, transfer) => parentPort.postMessage(message, transfer)
  : (message, transfer) => self.postMessage(message, transfer);

// Content over this size is not decoded just to warn that a file already is a save.
const LARGEST_SAVE_CHECKED = 256 << 20;
// Small pieces of output (Encode's) go into the Blob in parts of this size.
const BLOB_PART_BYTES = 64 << 20;

let codec = null;
let queue = Promise.resolve();

function errorMessage(id, error) {
  if (error instanceof NorvakError) {
    return { type: 'error', id, error: { norvak: true, status: error.status, reason: error.reason,
      message: error.message, damaged: error.damaged, contentSize: error.contentSize } };
  }
  return { type: 'error', id, error: { norvak: false, name: error && error.name || 'Error',
    message: String(error && error.message || error) } };
}

// Output as one Blob (the page) or as bytes moved to the caller (the package), written
// into one array when its size is known beforehand. A Blob is made of a few large parts,
// each copied from one staging buffer used over and over: each Blob made costs the browser
// far more than its bytes do, and the output is then held once, by the browser.
function outputSink(kind, knownSize) {
  const parts = [];
  let size = 0;
  if (kind === 'bytes') {
    const whole = knownSize !== undefined ? new Uint8Array(knownSize) : null;
    return {
      add(view) {
        if (whole) whole.set(view, size);
        else parts.push(view.slice());
        size += view.length;
      },
      result() {
        if (whole || parts.length === 1) return { value: whole || parts[0], size };
        const bytes = new Uint8Array(size);
        let at = 0;
        for (const part of parts) { bytes.set(part, at); at += part.length; }
        return { value: bytes, size };
      },
    };
  }
  let staging = null;
  let staged = 0;
  const flush = () => {
    if (staged > 0) parts.push(new Blob([staging.subarray(0, staged)]));
    staged = 0;
  };
  return {
    add(view) {
      size += view.length;
      // A large view, as a decode's whole content, becomes a part as it is.
      if (view.length >= BLOB_PART_BYTES) {
        flush();
        parts.push(new Blob([view]));
        return;
      }
      for (let at = 0; at < view.length;) {
        staging = staging || new Uint8Array(BLOB_PART_BYTES);
        const count = Math.min(view.length - at, staging.length - staged);
        staging.set(view.subarray(at, at + count), staged);
        staged += count;
        at += count;
        if (staged === staging.length) flush();
      }
    },
    result() {
      flush();
      return { value: new Blob(parts, { type: 'application/octet-stream' }), size };
    },
  };
}

async function run({ id, command, input, options, output }) {
  const source = sourceOf(input, command === 'decode' || command === 'contentSize' ? 'stream' : 'content');
  const progress = (done, total) => send({ type: 'progress', id, done, total });
  const streaming = codec.streaming;
  const sink = outputSink(output, command === 'encode' ? streaming.encodedSize(source.size) : undefined);
  if (command === 'isSave') return { value: await streaming.isSave(source, LARGEST_SAVE_CHECKED) };
  if (command === 'contentSize') return { value: codec.contentSize(await source.read(0, Math.min(source.size, 4))) };
  if (command === 'decode') await streaming.decodeSource(source, options, (view) => sink.add(view), progress);
  else if (command === 'encode') await streaming.encodeSource(source, (view) => sink.add(view), progress);
  else if (command === 'pack') await streaming.packSource(source, (view) => sink.add(view), progress);
  else throw new TypeError(`unknown command ${command}`);
  return sink.result();
}

// Messages are handled in the order they came, each after the one before has finished: a
// job sent at once behind 'start' waits for the codec.
function receive(message) {
  if (message.type === 'start') {
    queue = queue.then(async () => {
      try {
        codec = bindNorvakCodec(await createNorvakModule(moduleSettings(message.wasm, message.options)));
        send({ type: 'ready', version: codec.version() });
      } catch (error) {
        send(errorMessage(0, error));
      }
    });
    return;
  }
  if (message.type !== 'run') return;
  queue = queue.then(async () => {
    const started = performance.now();
    try {
      const { value, size } = await run(message);
      const transfer = value instanceof Uint8Array ? [value.buffer] : [];
      send({ type: 'done', id: message.id, value, size, callMs: codec.lastCallMs,
        totalMs: performance.now() - started }, transfer);
    } catch (error) {
      send(errorMessage(message.id, error));
    }
  });
}

if (parentPort) parentPort.on('message', receive);
else self.onmessage = (event) => receive(event.data);
