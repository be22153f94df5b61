// A thread for the codec in Node: a worker thread run from the worker's source.
import { availableParallelism } from 'node:os';
import { Worker } from 'node:worker_threads';

// How many threads can run at once here: as many workers Pack may use.
export const processorCount = () => availableParallelism();

export function startThread(source) {
  const worker = new Worker(source, { eval: true });
  return {
    // A Blob read from disk (fs.openAsBlob) can not be sent: the caller reads it.
    cloneBlobs: false,
    post: (message, transfer) => worker.postMessage(message, transfer),
    listen(onMessage, onFailure) {
      worker.on('message', onMessage);
      worker.on('error', onFailure);
    },
    end: () => worker.terminate(),
    // An idle worker does not keep the process alive; one with work does.
    hold: (working) => (working ? worker.ref() : worker.unref()),
  };
}
