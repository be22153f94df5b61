// The page's worker: starts the codec from the wasm bytes the page sends, then runs one
// command a message and sends the result back, its buffer moved rather than copied.
'use strict';

let codec = null;

function fromBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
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
  const started = performance.now();
  try {
    const input = new Uint8Array(message.bytes);
    const output = codec[message.command](input);
    self.postMessage({
      type: 'done', id: message.id, bytes: output.buffer,
      callMs: codec.lastCallMs, workerMs: performance.now() - started,
    }, [output.buffer]);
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
