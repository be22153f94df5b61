// A thread for the codec in a browser: a Web Worker made from the worker's source through a
// blob: URL, so nothing is fetched.

// How many threads can run at once here: as many workers Pack may use.
export const processorCount = () => (typeof navigator === 'object' && navigator.hardwareConcurrency) || 1;
export function startThread(source) {
  const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  const worker = new Worker(url);
  URL.revokeObjectURL(url);
  return {
    // A browser's Blobs and Files go to a worker as they are, and it reads them itself.
    cloneBlobs: true,
    post: (message, transfer) => worker.postMessage(message, transfer),
    listen(onMessage, onFailure) {
      worker.onmessage = (event) => onMessage(event.data);
      worker.onerror = (event) => {
        event.preventDefault?.();
        onFailure(new Error(event.message || 'the worker failed'));
      };
    },
    end: () => worker.terminate(),
    hold: () => {},
  };
}
