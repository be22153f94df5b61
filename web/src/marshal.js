// Calls the codec's C API inside the WebAssembly module: copies the input into the module's
// memory, makes one call, copies the result out and frees what it allocated, whatever
// happens. Nothing of the format is known here; the statuses and texts come from C.
//
// Shared by the npm package (CommonJS) and the page's worker (loaded as a plain script).
'use strict';

const NORVAK_STATUS_NAMES = [
  'NORVAK_OK',
  'NORVAK_ERROR_MISSING_HEADER',
  'NORVAK_ERROR_COPY_BEFORE_START',
  'NORVAK_ERROR_TRUNCATED',
  'NORVAK_ERROR_LENGTH_CODE_TOO_LONG',
  'NORVAK_ERROR_STORED_TRUNCATED',
  'NORVAK_ERROR_BUFFER_TOO_SMALL',
  'NORVAK_ERROR_OUT_OF_MEMORY',
  'NORVAK_ERROR_INVALID_ARGUMENT',
  'NORVAK_ERROR_CONTENT_TOO_LARGE',
  'NORVAK_ERROR_CONTENT_OVER_LIMIT',
  'NORVAK_ERROR_DATA_AFTER_EMPTY',
];
// The statuses of a damaged stream, as the C API numbers them.
const NORVAK_DAMAGE_STATUSES = [1, 2, 3, 4, 5, 11];
const NORVAK_OUT_OF_MEMORY = 7;
const NORVAK_CONTENT_TOO_LARGE = 9;
// The largest input the module's 32-bit memory can take at all.
const NORVAK_MAX_INPUT_BYTES = 0x7fffffff;

class NorvakError extends Error {
  // `reason` is the text the program prints after "Input file is damaged: " for a damaged
  // save, or what else went wrong.
  constructor(status, reason) {
    super(reason);
    this.name = 'NorvakError';
    this.status = status;
    this.code = NORVAK_STATUS_NAMES[status] || 'NORVAK_ERROR_UNKNOWN';
    this.reason = reason;
    this.damaged = NORVAK_DAMAGE_STATUSES.includes(status);
  }
}

function bindNorvakCodec(mod) {
  const utf8 = new TextDecoder();

  // The heap is replaced when memory grows: look it up after every call.
  const heap = () => mod.HEAPU8;
  const u32 = (pointer) => new DataView(heap().buffer).getUint32(pointer, true);

  function cString(at) {
    const bytes = heap();
    let end = at >>> 0;
    while (bytes[end] !== 0) end++;
    return utf8.decode(bytes.subarray(at >>> 0, end));
  }
  const statusText = (status) => cString(mod._norvak_status_text(status));

  function allocate(size) {
    const pointer = mod._malloc(Math.max(size, 1)) >>> 0;
    if (pointer === 0) throw new NorvakError(NORVAK_OUT_OF_MEMORY, statusText(NORVAK_OUT_OF_MEMORY));
    return pointer;
  }

  // The reason the C library gives, with the content size the stream announces.
  function reasonFor(status, input, inputSize, cell) {
    let contentSize = 0;
    if (mod._norvak_content_size(input, inputSize, cell) === 0) contentSize = u32(cell);
    const length = mod._norvak_damage_text(status, contentSize, 0, 0) >>> 0;
    let text;
    try {
      const buffer = allocate(length + 1);
      try {
        mod._norvak_damage_text(status, contentSize, buffer, length + 1);
        text = utf8.decode(heap().subarray(buffer, buffer + length));
      } finally {
        mod._free(buffer);
      }
    } catch (error) {
      if (!(error instanceof NorvakError)) throw error;
      text = statusText(status);  // no memory for the longer text
    }
    return new NorvakError(status, text);
  }

  function asBytes(input, what) {
    if (input instanceof Uint8Array) return input;
    if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
    if (input instanceof ArrayBuffer) return new Uint8Array(input);
    throw new TypeError(`${what} must be a Uint8Array`);
  }

  // Runs `body(input, size, cells)` with the input copied in and two size_t cells to
  // write to; frees both afterwards.
  function withInput(input, what, body) {
    const bytes = asBytes(input, what);
    if (bytes.length > NORVAK_MAX_INPUT_BYTES)
      throw new NorvakError(NORVAK_CONTENT_TOO_LARGE, statusText(NORVAK_CONTENT_TOO_LARGE));
    const cells = allocate(8);
    try {
      const pointer = allocate(bytes.length);
      try {
        heap().set(bytes, pointer);
        return body(pointer, bytes.length, cells);
      } finally {
        mod._free(pointer);
      }
    } finally {
      mod._free(cells);
    }
  }

  // Each command hands its output, a view into the module's memory that is valid only
  // during the call, to `take`; by default a copy of it is returned.
  const copyOut = (view) => view.slice();

  function decode(stream, take = copyOut) {
    return withInput(stream, 'stream', (input, size, cells) => {
      const started = now();
      const status = mod._norvak_decode_alloc(input, size, cells, cells + 4);
      codec.lastCallMs = now() - started;
      if (status !== 0) throw reasonFor(status, input, size, cells);
      const out = u32(cells);
      try {
        return take(heap().subarray(out, out + u32(cells + 4)));
      } finally {
        mod._norvak_free(out);
      }
    });
  }

  // Encode and Pack: the output is at most `bound(size)` bytes; the C call says how many.
  function packWith(call, bound, content, take = copyOut) {
    return withInput(content, 'content', (input, size, cells) => {
      const capacity = bound(size) >>> 0;
      if (capacity === 0) throw new NorvakError(NORVAK_CONTENT_TOO_LARGE, statusText(NORVAK_CONTENT_TOO_LARGE));
      const out = allocate(capacity);
      try {
        const started = now();
        const status = call(input, size, out, capacity, cells);
        codec.lastCallMs = now() - started;
        if (status !== 0) throw new NorvakError(status, statusText(status));
        return take(heap().subarray(out, out + u32(cells)));
      } finally {
        mod._free(out);
      }
    });
  }

  function contentSize(stream) {
    return withInput(stream, 'stream', (input, size, cells) => {
      const status = mod._norvak_content_size(input, size, cells);
      if (status !== 0) throw reasonFor(status, input, size, cells);
      return u32(cells);
    });
  }

  const now = typeof performance === 'object' ? () => performance.now() : () => Date.now();
  const codec = {
    decode,
    encode: (content, take) => packWith(mod._norvak_encode, mod._norvak_encoded_size, content, take),
    pack: (content, take) => packWith(mod._norvak_pack, mod._norvak_pack_bound, content, take),
    contentSize,
    version: () => cString(mod._norvak_version()),
    // How long the last decode, encode or pack spent inside the C call, in milliseconds.
    lastCallMs: 0,
  };
  return codec;
}

if (typeof module === 'object' && module.exports) {
  module.exports = { bindNorvakCodec, NorvakError, NORVAK_STATUS_NAMES };
}
