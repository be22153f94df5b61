// The worker of the page and of the package's async API: starts the codec from the wasm
// bytes (or the compiled module) it is sent, then runs the jobs it is given one after
// another, reading Blob inputs slice by slice, and reports progress in bytes; among them its
// part of a Pack on several workers. Bundled into one classic script that runs
// in a browser worker or a Node worker thread.
import { createNorvakModule } from 'norvak:loader';
import { bindNorvakCodec, moduleSettings, sourceOf, NorvakError } from './marshal.js';
import { PACK_PART } from './pack-jobs.js';
import { bindPackPart } from './pack-part.js';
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
let packPart = null;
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
  else throw new TypeError(`unknown command ${command}`);
  return sink.result();
}

// Lets the messages waiting for the worker in (a cancel) between pieces of long work.
const breather = () =>
  new Promise((resolve) => {
    if (typeof setImmediate === 'function') return setImmediate(resolve);
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });

// This worker's part of a Pack on several (pack-part.js); what it holds is dropped when a job
// of it fails or is cancelled.
async function runPackPart({ id, command, input, options, output }) {
  const source = input === null || input === undefined ? null : jobSource(id, input, 'content');
  const progress = (done, total) => send({ type: MESSAGE.progress, id, done, total });
  const proceed = async () => {
    await breather();
    if (cancelled.has(id)) throw abortError();
  };
  try {
    if (command === PACK_PART.segments) return { value: packPart.segments(options) };
    if (command === PACK_PART.plan) return { value: await packPart.plan(source, options) };
    if (command === PACK_PART.parse) return { value: await packPart.parse(source, options, progress, proceed) };
    if (command === PACK_PART.handOver) return { value: await packPart.handOver(source, options) };
    if (command === PACK_PART.steps) return { value: packPart.steps(options) };
    if (command === PACK_PART.write) {
      const sink = outputSink(output);
      packPart.write(options, (view) => sink.add(view));
      return sink.result();
    }
    packPart.end();
    return { value: null };
  } catch (error) {
    packPart.end();
    throw error;
  }
}
const isPackPart = (command) => Object.values(PACK_PART).includes(command);

// The typed arrays a job's value holds, to be moved to the caller rather than copied.
function buffersOf(value) {
  if (value instanceof Uint8Array) return [value.buffer];
  if (value === null || typeof value !== 'object' || value instanceof Blob) return [];
  return Object.values(value)
    .filter((each) => ArrayBuffer.isView(each))
    .map((each) => each.buffer);
}

// The codec from the wasm's bytes, or from a WebAssembly.Module compiled once for every worker:
// its code, and the faster code the engine makes of it as it runs, is then shared.
function startModule(wasm, options) {
  if (!(wasm instanceof WebAssembly.Module)) return createNorvakModule(moduleSettings(wasm, options));
  return new Promise((resolve, reject) => {
    const settings = moduleSettings(null, options);
    settings.instantiateWasm = (imports, receive) => {
      WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm), reject);
      return {};
    };
    createNorvakModule(settings).then(resolve, reject);
  });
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
        const mod = await startModule(message.wasm, message.options);
        codec = bindNorvakCodec(mod);
        packPart = bindPackPart(mod, codec.streaming);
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
      const { value, size } = await (isPackPart(message.command) ? runPackPart(message) : run(message));
      const transfer = buffersOf(value);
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
