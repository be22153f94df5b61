// norvak for JavaScript: decode, encode and pack the game's packed saves with the same C++
// codec as the program, compiled to WebAssembly. Works in Node 20 and in browsers. Built
// into the package's ES module and CommonJS files, for Node and for browsers.
import { createNorvakModule } from 'norvak:loader';
import wasmBase64 from 'norvak:wasm';
import workerSource from 'norvak:worker';
import { startThread, processorCount } from 'norvak:thread';
import { bindNorvakCodec, moduleSettings, NorvakError } from './marshal.js';
import { packOnWorkers } from './pack-on-workers.js';
import { connect } from './protocol.js';

export { NorvakError };

function wasmBytes() {
  if (typeof Buffer === 'function') return new Uint8Array(Buffer.from(wasmBase64, 'base64'));
  const text = atob(wasmBase64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// Starts one instance of the codec in this thread. Its memory grows as needed up to
// 4 GiB, or up to options.maximumMemory bytes (16 MiB to 4 GiB).
export async function load(options) {
  return bindNorvakCodec(await createNorvakModule(moduleSettings(wasmBytes(), options)));
}

// The codec compiled once for every worker: they share its code, and the faster code the
// engine makes of it as it runs. Its bytes where it cannot be compiled here.
let compiled = null;
const workerCodec = () => (compiled ??= WebAssembly.compile(wasmBytes()).catch(() => wasmBytes()));

// How many workers a Pack may use: as many as can run at once, or as the caller says.
function packWorkers(workers) {
  if (workers === undefined) return processorCount();
  if (!Number.isSafeInteger(workers) || workers < 1)
    throw new RangeError(`workers must be a whole number from 1 up, not ${String(workers)}`);
  return workers;
}

const isInput = (input) =>
  (typeof Blob === 'function' && input instanceof Blob) || ArrayBuffer.isView(input) || input instanceof ArrayBuffer;

// The same commands run in a worker, so the calling thread stays free; they also take a
// Blob or a File, read slice by slice. Encode holds only a slice at a time besides its
// output; Pack uses more workers for the time it runs, one for each processor. The calls
// run one after another, each can be given up with an AbortSignal; terminate() ends the
// worker and its memory.
export async function loadWorker(options) {
  moduleSettings(null, options); // the same RangeError as load, here
  const codec = await workerCodec();
  const start = () => connect(startThread(workerSource), codec, options);
  const worker = start();
  const version = await worker.ready;

  function call(command, input, options, what) {
    if (!isInput(input))
      return Promise.reject(
        new TypeError(`${what} must be a Blob, a File, a typed array, a DataView or an ArrayBuffer`),
      );
    const onProgress = typeof options?.onProgress === 'function' ? options.onProgress : undefined;
    if (command === 'pack') {
      let workers;
      try {
        workers = packWorkers(options?.workers);
      } catch (error) {
        return Promise.reject(error);
      }
      const settings = { workers, onProgress, signal: options?.signal, output: 'bytes' };
      return packOnWorkers(worker, start, input, settings).then((reply) => reply.value);
    }
    const settings = options?.maxContentSize !== undefined ? { maxContentSize: options.maxContentSize } : undefined;
    return worker.run(command, input, { onProgress, signal: options?.signal, settings }).then((reply) => reply.value);
  }
  return {
    decode: (stream, options) => call('decode', stream, options, 'stream'),
    encode: (content, options) => call('encode', content, options, 'content'),
    pack: (content, options) => call('pack', content, options, 'content'),
    contentSize: (stream, options) => call('contentSize', stream, options, 'stream'),
    version: () => version,
    terminate: () => worker.end(new Error('the worker was terminated')),
  };
}

// For `import norvak from 'norvak'`; a bundler drops it when it is not imported.
export default { load, loadWorker, NorvakError };
