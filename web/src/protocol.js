// The one protocol between a caller (the page, or the package's loadWorker) and a codec
// worker. The caller sends `start` with the wasm bytes, then `run` jobs, each with an id;
// the worker answers `ready`, then `progress`, `done` or `failed` for each job, in the order
// they came. A job the caller gave up on is sent `cancel`: the worker skips it, or stops it
// at its next read. A Blob the worker can not be sent (Node's file-backed ones) stays with
// the caller, who answers the worker's `read` requests with `slice`s of its bytes.
import { rebuiltError } from './marshal.js';

export const MESSAGE = {
  start: 'start',
  ready: 'ready',
  run: 'run',
  cancel: 'cancel',
  progress: 'progress',
  done: 'done',
  failed: 'failed',
  read: 'read',
  slice: 'slice',
};

// The id of a failure that belongs to no job: the codec did not start.
export const NO_JOB = 0;

const GIVEN_UP = { norvak: false, name: 'AbortError', message: 'the job was given up' };

// A thrown value as a message can carry it.
export function sentError(error, norvak) {
  if (norvak) {
    return {
      norvak: true,
      status: error.status,
      reason: error.reason,
      message: error.message,
      damaged: error.damaged,
      contentSize: error.contentSize,
    };
  }
  return { norvak: false, name: (error && error.name) || 'Error', message: String((error && error.message) || error) };
}

// The error a caller gets for a failure the worker sent.
function receivedError(sent) {
  if (sent.norvak) return rebuiltError(sent);
  return Object.assign(new Error(sent.message), { name: sent.name });
}

const isBlob = (input) => typeof Blob === 'function' && input instanceof Blob;

// Starts the codec in `thread` ({ post, end, hold, cloneBlobs }, from startThread) and
// gives the caller's side: `ready` (the codec's version), `run` and `end`. Every job's
// promise settles: with its result, its failure, its signal's reason, or `end`'s reason.
export function connect(thread, wasm, options) {
  const jobs = new Map();
  let nextId = 1;
  let ended = null;
  let started;
  const ready = new Promise((resolve, reject) => {
    started = { resolve, reject };
  });
  ready.catch(() => {}); // also reported through every job

  const settle = (id) => {
    const job = jobs.get(id);
    jobs.delete(id);
    if (jobs.size === 0) thread.hold(false);
    return job;
  };
  const endAll = (error) => {
    if (ended) return;
    ended = error;
    started.reject(error);
    for (const id of [...jobs.keys()]) settle(id).reject(error);
  };

  async function answerRead(job, { id, at, length }) {
    try {
      const bytes = new Uint8Array(await job.input.slice(at, at + length).arrayBuffer());
      thread.post({ type: MESSAGE.slice, id, bytes }, [bytes.buffer]);
    } catch (error) {
      thread.post({ type: MESSAGE.slice, id, error: sentError(error, false) });
    }
  }

  thread.listen((message) => {
    if (message.type === MESSAGE.ready) {
      thread.hold(jobs.size > 0);
      started.resolve(message.version);
      return;
    }
    if (message.type === MESSAGE.failed && message.id === NO_JOB) return endAll(receivedError(message.error));
    const job = jobs.get(message.id);
    if (!job) {
      // Given up on: a read it still asks for fails, so the worker drops it.
      if (message.type === MESSAGE.read) thread.post({ type: MESSAGE.slice, id: message.id, error: GIVEN_UP });
      return;
    }
    if (message.type === MESSAGE.progress) job.onProgress?.(message.done, message.total);
    else if (message.type === MESSAGE.read) answerRead(job, message);
    else if (message.type === MESSAGE.done) settle(message.id).resolve(message);
    else if (message.type === MESSAGE.failed) settle(message.id).reject(receivedError(message.error));
  }, endAll);
  thread.post({ type: MESSAGE.start, wasm, options: options ?? undefined });

  // Runs `command` on `input`; resolves with { value, size, callMs, totalMs }. `transfer`
  // lists buffers of the input or settings to move to the worker rather than copy.
  function run(command, input, { onProgress, signal, output = 'bytes', settings, transfer } = {}) {
    if (ended) return Promise.reject(ended);
    if (signal?.aborted) return Promise.reject(signal.reason);
    const id = nextId++;
    return new Promise((resolve, reject) => {
      const job = { input, onProgress, resolve, reject };
      const kept = !thread.cloneBlobs && isBlob(input);
      try {
        thread.post(
          {
            type: MESSAGE.run,
            id,
            command,
            output,
            options: settings,
            input: kept ? { kept: true, size: input.size } : input,
          },
          transfer,
        );
      } catch (error) {
        reject(error); // nothing was started: the worker stays free
        return;
      }
      jobs.set(id, job);
      thread.hold(true);
      if (signal) {
        const abort = () => {
          if (!jobs.has(id)) return;
          settle(id).reject(signal.reason);
          thread.post({ type: MESSAGE.cancel, id });
        };
        signal.addEventListener('abort', abort, { once: true });
        const done = () => signal.removeEventListener('abort', abort);
        job.resolve = (value) => {
          done();
          resolve(value);
        };
        job.reject = (error) => {
          done();
          reject(error);
        };
      }
    });
  }

  return {
    ready,
    run,
    // Ends the worker and its memory at once; the jobs under way reject with `reason`.
    end(reason) {
      thread.end();
      endAll(reason);
    },
  };
}
