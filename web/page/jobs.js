// The page's work in workers: each job in a worker of its own, ended afterwards so that all
// its memory goes, through the one protocol the package's loadWorker speaks too.
import { PROGRAM_TEXTS, STATUS_NAMES } from 'norvak:tables';
import wasmBase64 from 'norvak:wasm';
import workerSource from 'norvak:worker';
import { startThread, processorCount } from 'norvak:thread';
import { packOnWorkers } from '../src/pack-on-workers.js';
import { connect } from '../src/protocol.js';
import { failureText } from './texts.js';

const wasm = Uint8Array.from(atob(wasmBase64), (c) => c.charCodeAt(0));
// Compiled once for every worker: they share its code, and the faster code the engine makes
// of it as it runs. Its bytes where it cannot be compiled here.
let compiled = null;
const codec = () => (compiled ??= WebAssembly.compile(wasm).catch(() => wasm));

// Resolves with the reply ({ value, size, callMs, totalMs }), or rejects with the job's
// failure, or at once with the signal's reason. Pack runs on a worker for each processor.
export async function runJob(command, input, { onProgress, signal, output = 'blob' } = {}) {
  const wasmCodec = await codec();
  const start = () => connect(startThread(workerSource), wasmCodec);
  const worker = start();
  const stop = () => worker.end(signal.reason);
  signal?.addEventListener('abort', stop, { once: true });
  try {
    if (command === 'pack')
      return await packOnWorkers(worker, start, input, { workers: processorCount(), onProgress, signal, output });
    return await worker.run(command, input, { onProgress, signal, output });
  } finally {
    signal?.removeEventListener('abort', stop);
    worker.end(new Error('the job is over'));
  }
}

// Whether a job ended because it was cancelled.
export const isCancel = (error) => error?.name === 'AbortError';

// [zh, en] for a failed job.
export const failure = (command, error, fromHandle) =>
  failureText(command, error, { program: PROGRAM_TEXTS, statusNames: STATUS_NAMES, fromHandle });

// Starts a worker to see that the codec runs here: its version, or its failure. The worker
// then packs a little content before it ends: the engine makes its faster code of the packer
// as it runs, for every later worker too, so the first Pack is as fast as the next.
export async function checkCodec() {
  const worker = connect(startThread(workerSource), await codec());
  const end = () => worker.end(new Error('checked'));
  try {
    return await worker.ready;
  } finally {
    const content = Uint8Array.from({ length: 1 << 16 }, (_, i) => ((i * i) >>> 9) % 29);
    packOnWorkers(worker, null, content).then(end, end);
  }
}

// The content of `entry`'s file for the editor: a save decoded (once: it is kept in the
// entry), any other file as it is. { blob, decoded }.
export async function contentOf(entry, signal) {
  if (entry.content) return { blob: entry.content.blob, decoded: true };
  const file = await entry.current();
  if (file.size === 0) return { blob: file, decoded: false };
  const reply = await runJob('snapshot', file, { signal });
  if (reply.value === null) return { blob: file, decoded: false };
  entry.keepContent(reply.value);
  return { blob: reply.value, decoded: true };
}
