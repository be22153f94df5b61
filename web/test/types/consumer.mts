// A web developer's ES module over the package: it must type-check under --strict.
import { load, loadWorker, NorvakError, type NorvakStatusCode, type NorvakBytes } from 'norvak';
import norvak from 'norvak';

const codec = await load({ maximumMemory: 64 << 20 });
const plain = codec.decode(new ArrayBuffer(8), { maxContentSize: 1 << 20 });
// Results are plain ArrayBuffer bytes: they go into a Blob and a Response as they are.
const blob = new Blob([plain]);
const buffer: ArrayBuffer = plain.buffer;
const response = new Response(codec.pack(plain));
codec.encode(new DataView(new ArrayBuffer(4)));
codec.pack(new Int16Array(2));
codec.contentSize(new Uint8Array(4));

const worker = await loadWorker(null);
const fromBlob: Uint8Array<ArrayBuffer> = await worker.decode(blob, {
  onProgress: (done, total) => void (done + total),
});
const fromFile: NorvakBytes = await worker.encode(new File([fromBlob], 'Save1.bin'));
// Each call can be given up.
const size: number = await worker.contentSize(blob, { signal: AbortSignal.timeout(1000) });
await worker.pack(fromBlob, { signal: new AbortController().signal, onProgress: () => {}, workers: 2 });
// @ts-expect-error the workers are a number
await worker.pack(fromBlob, { workers: 'all' });
// @ts-expect-error a signal is an AbortSignal
await worker.decode(blob, { signal: true });
worker.terminate();

try {
  codec.decode(new Uint8Array(1));
} catch (error) {
  if (error instanceof NorvakError) {
    const code: NorvakStatusCode | 'NORVAK_ERROR_UNKNOWN' = error.code;
    console.log(code, error.reason, error.damaged, error.status, error.message);
  }
}
// @ts-expect-error a string is no bytes
codec.decode('Save1.sav');
// @ts-expect-error no such status
const wrong: NorvakStatusCode = 'NORVAK_ERROR_NONE';
const same: typeof norvak.load = load;
console.log(buffer, response, fromFile, wrong, same, size);
