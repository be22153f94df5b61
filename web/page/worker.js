// The page's worker: starts the codec from the wasm bytes the page sends, then runs one
// command a message on the file it is given and sends the result back as a Blob.
'use strict';

let codec = null;

function fromBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// A large file is read faster as several slices at once than as one.
const READ_SLICE_BYTES = 8 << 20;
async function readFile(file) {
  const bytes = new Uint8Array(file.size);
  const reads = [];
  for (let at = 0; at < file.size; at += READ_SLICE_BYTES) {
    reads.push(file.slice(at, at + READ_SLICE_BYTES).arrayBuffer()
      .then((slice) => bytes.set(new Uint8Array(slice), at)));
  }
  await Promise.all(reads);
  return bytes;
}

self.onmessage = async (event) => {
  const message = event.data;
  if (message.type === 'start') {
    try {
      const mod = await createNorvakModule({
        wasmBinary: fromBase64(message.wasmBase64),
        print: () => {},
        printErr: () => {},
      });
      codec = bindNorvakCodec(mod);
      self.postMessage({ type: 'ready', version: codec.version() });
    } catch (error) {
      self.postMessage({ type: 'failed', message: String(error && error.message || error) });
    }
    return;
  }
  if (message.type !== 'run') return;
  // The file is read here, and the result goes from the module's memory straight into the
  // Blob the page offers: the page's thread stays free, and no byte is copied twice.
  const started = performance.now();
  let input;
  try {
    input = await readFile(message.file);
  } catch (error) {
    self.postMessage({ type: 'error', id: message.id, status: -1, code: 'READ', reason: String(error), damaged: false });
    return;
  }
  const read = performance.now();
  try {
    let size = 0;
    const blob = codec[message.command](input, (view) => {
      size = view.length;
      return new Blob([view], { type: 'application/octet-stream' });
    });
    self.postMessage({
      type: 'done', id: message.id, blob, size,
      callMs: codec.lastCallMs, readMs: read - started, workMs: performance.now() - read,
    });
  } catch (error) {
    if (error instanceof NorvakError) {
      self.postMessage({ type: 'error', id: message.id, status: error.status, code: error.code,
        reason: error.reason, damaged: error.damaged });
    } else {
      self.postMessage({ type: 'error', id: message.id, status: -1, code: 'INTERNAL',
        reason: String(error && error.message || error), damaged: false });
    }
  }
};
