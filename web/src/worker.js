// The worker of the page and of the package's async API: starts the codec from the wasm
// bytes it is sent, then runs the jobs it is given one after another, reading Blob inputs
// slice by slice, and reports progress in bytes. Bundled into one classic script that runs
// in a browser worker or a Node worker thread.
import { createNorvakModule } from 'norvak:loader';
import { bindNorvakCodec, moduleSettings, sourceOf, NorvakError } from './marshal.js';
import { MESSAGE, NO_JOB, sentError } from './protocol.js';

// In Node, the port to the caller (a worker run as an ES module has no require).
function nodePort() {
  if (typeof importScripts === 'function' || typeof process !== 'object') return null;
  const threads =
    process.getBuiltinModule?.('worker_threads') ?? (typeof require === 'function' ? require('worker_threads') : null);
  return threads?.parentPort ?? null;
}
const parentPort = nodePort();
const send = parentPort
  ? (message, transfer) => parentPort.postMessage(message, transfer)
  : (message, transfer) => self.postMessage(message, transfer);

// Content over this size is not decoded just to warn that a file already is a save.
const LARGEST_SAVE_CHECKED = 256 << 20;
// Small pieces of output (Encode's) go into the Blob in parts of this size.
const BLOB_PART_BYTES = 64 << 20;

let codec = null;
let queue = Promise.resolve();
const cancelled = new Set();
const reads = new Map(); // job id -> the read waiting for the caller's slice

const failure = (id, error) => ({ type: MESSAGE.failed, id, error: sentError(error, error instanceof NorvakError) });
const abortError = () => Object.assign(new Error('the job was cancelled'), { name: 'AbortError' });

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
        for (const part of parts) {
          bytes.set(part, at);
          at += part.length;
        }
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

// The job's input as a source of slices: a Blob or bytes sent along, or a Blob the caller
// kept and reads for us. A cancelled job fails at its next read.
function jobSource(id, input, what) {
  const source =
    input && input.kept ? { size: input.size, read: (at, length) => askCaller(id, at, length) } : sourceOf(input, what);
  return {
    size: source.size,
    read(at, length) {
      if (cancelled.has(id)) throw abortError();
      return source.read(at, length);
    },
  };
}

function askCaller(id, at, length) {
  return new Promise((resolve, reject) => {
    reads.set(id, { resolve, reject });
    send({ type: MESSAGE.read, id, at, length });
  });
}

function answered({ id, bytes, error }) {
  const read = reads.get(id);
  if (!read) return;
  reads.delete(id);
  if (error) read.reject(Object.assign(new Error(error.message), { name: error.name }));
  else read.resolve(bytes);
}

async function run({ id, command, input, options, output }) {
  const what = command === 'decode' || command === 'contentSize' ? 'stream' : 'content';
  const source = jobSource(id, input, what);
  const progress = (done, total) => send({ type: MESSAGE.progress, id, done, total });
  const streaming = codec.streaming;
  const sink = outputSink(output, command === 'encode' ? streaming.encodedSize(source.size) : undefined);
  const add = (view) => sink.add(view);
  if (command === 'contentSize') return { value: codec.contentSize(await source.read(0, Math.min(source.size, 4))) };
  if (command === 'look') return { value: await streaming.lookAtStart(source) };
  if (command === 'check') {
    // Before Encode or Pack: too large is refused before a byte is read.
    streaming.checkPackable(source.size);
    return { value: await streaming.decodeIfSave(source, LARGEST_SAVE_CHECKED, () => null) };
  }
  if (command === 'snapshot') {
    // The content of a file to compare with: a save decoded, any other file as it is.
    if (await streaming.decodeIfSave(source, Infinity, add)) return sink.result();
    return { value: null };
  }
  if (command === 'decode') await streaming.decodeSource(source, options, add, progress);
  else if (command === 'encode') await streaming.encodeSource(source, add, progress);
  else if (command === 'pack') await streaming.packSource(source, add, progress);
  else throw new TypeError(`unknown command ${command}`);
  return sink.result();
}

// Jobs run in the order they came, each after the one before has finished: a job sent at
// once behind `start` waits for the codec.
function receive(message) {
  if (message.type === MESSAGE.slice) return answered(message);
  if (message.type === MESSAGE.cancel) {
    cancelled.add(message.id);
    reads.get(message.id)?.reject(abortError());
    reads.delete(message.id);
    return;
  }
  if (message.type === MESSAGE.start) {
    queue = queue.then(async () => {
      try {
        codec = bindNorvakCodec(await createNorvakModule(moduleSettings(message.wasm, message.options)));
        send({ type: MESSAGE.ready, version: codec.version() });
      } catch (error) {
        send(failure(NO_JOB, error));
      }
    });
    return;
  }
  if (message.type !== MESSAGE.run) return;
  queue = queue.then(async () => {
    if (cancelled.has(message.id)) return;
    const started = performance.now();
    try {
      const { value, size } = await run(message);
      const transfer = value instanceof Uint8Array ? [value.buffer] : [];
      const totalMs = performance.now() - started;
      send({ type: MESSAGE.done, id: message.id, value, size, callMs: codec.lastCallMs, totalMs }, transfer);
    } catch (error) {
      if (!cancelled.has(message.id)) send(failure(message.id, error));
    } finally {
      cancelled.delete(message.id);
    }
  });
}

if (parentPort) parentPort.on('message', receive);
else self.onmessage = (event) => receive(event.data);
