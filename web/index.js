// norvak for JavaScript: decode, encode and pack the game's packed saves with the same C++
// codec as the program, compiled to WebAssembly. Works in Node 20 and in browsers.
'use strict';
const createNorvakModule = require('./dist/norvak_module.js');
const wasmBase64 = require('./dist/norvak_wasm.js');
const workerSource = require('./dist/norvak_worker.js');
const { bindNorvakCodec, moduleSettings, NorvakError } = require('./src/marshal.js');

function wasmBytes() {
  if (typeof Buffer === 'function') return new Uint8Array(Buffer.from(wasmBase64, 'base64'));
  const text = atob(wasmBase64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// Starts one instance of the codec in this thread. Its memory grows as needed up to
// 4 GiB, or up to options.maximumMemory bytes (16 MiB to 4 GiB).
async function load(options) {
  return bindNorvakCodec(await createNorvakModule(moduleSettings(wasmBytes(), options)));
}

// A thread of its own: a Web Worker in a browser (made from a blob: URL), a worker thread
// in Node.
function startThread(onMessage, onFailure) {
  if (typeof Worker === 'function') {
    const url = URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' }));
    const worker = new Worker(url);
    URL.revokeObjectURL(url);
    worker.onmessage = (event) => onMessage(event.data);
    worker.onerror = (event) => { event.preventDefault?.(); onFailure(new Error(event.message || 'the worker failed')); };
    return { post: (message, transfer) => worker.postMessage(message, transfer), end: () => worker.terminate(),
      busy: () => {} };
  }
  const { Worker: NodeWorker } = require('worker_threads');
  const worker = new NodeWorker(workerSource, { eval: true });
  worker.on('message', onMessage);
  worker.on('error', onFailure);
  // An idle worker does not keep the process alive; one with work does.
  return { post: (message, transfer) => worker.postMessage(message, transfer), end: () => worker.terminate(),
    busy: (working) => (working ? worker.ref() : worker.unref()) };
}

function errorFrom(error) {
  if (!error.norvak) return Object.assign(new Error(error.message), { name: error.name });
  const rebuilt = Object.create(NorvakError.prototype);
  return Object.assign(rebuilt, { name: 'NorvakError', message: error.message, status: error.status,
    code: require('./src/marshal.js').NORVAK_STATUS_NAMES[error.status] || 'NORVAK_ERROR_UNKNOWN',
    reason: error.reason, damaged: error.damaged, stack: `NorvakError: ${error.message}` });
}

// The same commands run in a worker, so the calling thread stays free; they also take a
// Blob or a File, read slice by slice. Encode holds only a slice at a time besides its
// output. The calls run one after another; terminate() ends the worker and its memory.
async function loadWorker(options) {
  moduleSettings(null, options);  // the same RangeError as load, here
  const pending = new Map();
  let nextId = 1;
  let failed = null;
  let ready;
  const started = new Promise((resolve, reject) => { ready = { resolve, reject }; });
  const fail = (error) => {
    failed = error;
    ready.reject(error);
    for (const job of pending.values()) job.reject(error);
    pending.clear();
  };
  const thread = startThread((message) => {
    if (message.type === 'ready') {
      thread.busy(false);
      return ready.resolve(message.version);
    }
    const job = pending.get(message.id);
    if (message.type === 'error' && message.id === 0) return fail(errorFrom(message.error));
    if (!job) return;
    if (message.type === 'progress') return job.onProgress?.(message.done, message.total);
    pending.delete(message.id);
    if (pending.size === 0) thread.busy(false);
    if (message.type === 'done') job.resolve(message.value);
    else job.reject(errorFrom(message.error));
  }, fail);
  thread.post({ type: 'start', wasm: wasmBytes(), options: options ?? undefined });
  const version = await started;

  function call(command, input, options, what) {
    const isBlob = typeof Blob === 'function' && input instanceof Blob;
    if (!isBlob && !ArrayBuffer.isView(input) && !(input instanceof ArrayBuffer))
      return Promise.reject(new TypeError(`${what} must be a Blob, a File, a typed array, a DataView or an ArrayBuffer`));
    if (failed) return Promise.reject(failed);
    const id = nextId++;
    const onProgress = options && typeof options.onProgress === 'function' ? options.onProgress : undefined;
    const settings = options && options.maxContentSize !== undefined ? { maxContentSize: options.maxContentSize } : undefined;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject, onProgress });
      thread.busy(true);
      thread.post({ type: 'run', id, command, input, options: settings, output: 'bytes' });
    });
  }
  return {
    decode: (stream, options) => call('decode', stream, options, 'stream'),
    encode: (content, options) => call('encode', content, options, 'content'),
    pack: (content, options) => call('pack', content, options, 'content'),
    contentSize: (stream) => call('contentSize', stream, undefined, 'stream'),
    version: () => version,
    terminate() {
      thread.end();
      fail(new Error('the worker was terminated'));
    },
  };
}

module.exports = { load, loadWorker, NorvakError };
