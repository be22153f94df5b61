// Calls the codec's C API inside the WebAssembly module: copies the input into the module's
// memory, makes one call, copies the result out and frees what it allocated, whatever
// happens. Nothing of the format is known here; the statuses and texts come from C, the
// status names from norvak.h (read when the bundle is built).
//
// Shared by the npm package and the workers of the page and the package.
import { STATUS, STATUS_NAMES } from 'norvak:tables';

const PAGE_BYTES = 65536;
// The module needs this much memory to start (its stack and static data); it can address
// 4 GiB, enough to decode a save of 2 GiB beside its content.
const MINIMUM_MEMORY = 16 * 1024 * 1024;
const MAXIMUM_MEMORY = 4 * 1024 * 1024 * 1024;
// The module's sizes are 32-bit: a larger size can not even be asked about.
const LARGEST_SIZE_T = 0xffffffff;
// Files are read, and encoded, this much at a time: large enough that the calls cost
// little, small enough to hold beside nothing else. A multiple of every piece alignment.
const SLICE_BYTES = 8 << 20;

const capitalised = (text) => text.charAt(0).toUpperCase() + text.slice(1);

// One brand for every copy of this class (the package's ES module and CommonJS builds each
// have one), so instanceof holds whichever copy made the error.
const BRAND = Symbol.for('norvak.NorvakError');

export class NorvakError extends Error {
  // `reason` is the text the program prints after "Input file is damaged: " for a damaged
  // save, or the library's text for what else went wrong; `message` is a sentence.
  constructor(status, reason, details = {}) {
    const code = STATUS_NAMES[status] || 'NORVAK_ERROR_UNKNOWN';
    let message;
    if (details.damaged) message = `The packed stream is damaged: ${reason}.`;
    else if (status === STATUS.NORVAK_ERROR_CONTENT_OVER_LIMIT && details.limit !== undefined)
      message = `The stream announces ${details.contentSize} bytes of content, more than maxContentSize (${details.limit}).`;
    else message = `${capitalised(reason)}.`;
    super(message);
    this.name = 'NorvakError';
    this.status = status;
    this.code = code;
    this.reason = reason;
    this.damaged = Boolean(details.damaged);
    Object.defineProperty(this, BRAND, { value: true });
  }

  static [Symbol.hasInstance](value) {
    return typeof value === 'object' && value !== null && value[BRAND] === true;
  }
}

// A NorvakError as a worker sent it: the same class, fields and message.
export function rebuiltError(sent) {
  const error = Object.create(NorvakError.prototype);
  Object.defineProperty(error, BRAND, { value: true });
  return Object.assign(error, {
    name: 'NorvakError',
    message: sent.message,
    status: sent.status,
    code: STATUS_NAMES[sent.status] || 'NORVAK_ERROR_UNKNOWN',
    reason: sent.reason,
    damaged: sent.damaged,
    contentSize: sent.contentSize,
    stack: `NorvakError: ${sent.message}`,
  });
}

// The settings to start the module with; a RangeError or TypeError for a bad option.
export function moduleSettings(wasmBinary, options) {
  if (options === undefined || options === null) options = {};
  if (typeof options !== 'object') throw new TypeError('the options of load must be an object');
  const settings = { wasmBinary, print: () => {}, printErr: () => {} };
  const { maximumMemory } = options;
  if (maximumMemory !== undefined) {
    if (
      typeof maximumMemory !== 'number' ||
      !Number.isFinite(maximumMemory) ||
      maximumMemory < MINIMUM_MEMORY ||
      maximumMemory > MAXIMUM_MEMORY
    )
      throw new RangeError(
        `maximumMemory must be a number of bytes from ${MINIMUM_MEMORY} (16 MiB) to ${MAXIMUM_MEMORY} (4 GiB), not ${String(maximumMemory)}`,
      );
    settings.wasmMemory = new WebAssembly.Memory({
      initial: MINIMUM_MEMORY / PAGE_BYTES,
      maximum: Math.floor(maximumMemory / PAGE_BYTES),
    });
  }
  return settings;
}

// The bytes of an input the synchronous calls take: any typed array, DataView or
// ArrayBuffer.
function asBytes(input, what) {
  if (input instanceof Uint8Array) return input;
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  if (input instanceof ArrayBuffer || (typeof SharedArrayBuffer === 'function' && input instanceof SharedArrayBuffer))
    return new Uint8Array(input);
  throw new TypeError(`${what} must be a Uint8Array, another typed array, a DataView or an ArrayBuffer`);
}

// A source the workers read in slices: a Blob (or File) read from disk as needed, or bytes.
export function sourceOf(input, what) {
  if (typeof Blob === 'function' && input instanceof Blob) {
    return {
      size: input.size,
      read: async (at, length) => new Uint8Array(await input.slice(at, at + length).arrayBuffer()),
    };
  }
  const bytes = asBytes(input, what);
  return { size: bytes.length, read: async (at, length) => bytes.subarray(at, at + length) };
}

function decodeOptions(options) {
  if (options === undefined || options === null) return { limit: undefined };
  if (typeof options !== 'object') throw new TypeError('the options of decode must be an object');
  const limit = options.maxContentSize;
  if (
    limit !== undefined &&
    !(typeof limit === 'number' && limit >= 0 && (Number.isSafeInteger(limit) || limit === Infinity))
  )
    throw new RangeError(`maxContentSize must be a whole number of bytes, not ${String(limit)}`);
  return { limit };
}

export function bindNorvakCodec(mod) {
  const utf8 = new TextDecoder();

  // The heap is replaced when memory grows: look it up after every call.
  const heap = () => mod.HEAPU8;
  const u32 = (pointer) => new DataView(heap().buffer).getUint32(pointer, true);
  const now = typeof performance === 'object' ? () => performance.now() : () => Date.now();

  function cString(at) {
    const bytes = heap();
    let end = at >>> 0;
    while (bytes[end] !== 0) end++;
    return utf8.decode(bytes.subarray(at >>> 0, end));
  }
  // The codec says how large a content may be packed: it has no stream size for more.
  const tooLarge = (size) => size > LARGEST_SIZE_T || mod._norvak_encoded_size(size) >>> 0 === 0;
  const statusText = (status) => cString(mod._norvak_status_text(status));
  const failure = (status) => new NorvakError(status, statusText(status));

  function allocate(size) {
    const pointer = mod._malloc(Math.max(size, 1)) >>> 0;
    if (pointer === 0) throw failure(STATUS.NORVAK_ERROR_OUT_OF_MEMORY);
    return pointer;
  }
  // Runs body(pointer) with `size` bytes allocated, and frees them afterwards.
  async function withMemory(size, body) {
    const pointer = allocate(size);
    try {
      return await body(pointer);
    } finally {
      mod._free(pointer);
    }
  }
  function withMemorySync(size, body) {
    const pointer = allocate(size);
    try {
      return body(pointer);
    } finally {
      mod._free(pointer);
    }
  }

  // The error for a failed decode: the reason the C library gives, with the content size
  // the stream announces.
  function decodeFailure(status, input, inputSize, limit) {
    const damaged = mod._norvak_web_is_damage(status) !== 0;
    let contentSize = 0;
    withMemorySync(4, (cell) => {
      if (mod._norvak_content_size(input, inputSize, cell) === 0) contentSize = u32(cell);
    });
    const length = mod._norvak_damage_text(status, contentSize, 0, 0) >>> 0;
    let text;
    try {
      text = withMemorySync(length + 1, (buffer) => {
        mod._norvak_damage_text(status, contentSize, buffer, length + 1);
        return utf8.decode(heap().subarray(buffer, buffer + length));
      });
    } catch (error) {
      if (!(error instanceof NorvakError)) throw error;
      text = statusText(status); // no memory for the longer text
    }
    const error = new NorvakError(status, text, { damaged, contentSize, limit });
    error.contentSize = contentSize;
    return error;
  }

  // Copies `length` bytes of `source` from `at` into the module's memory at `pointer`, a
  // slice at a time (reading several at once was no faster); reports each slice read. A
  // short read means the file shrank.
  async function readInto(source, at, length, pointer, progress) {
    for (let done = 0; done < length;) {
      const count = Math.min(SLICE_BYTES, length - done);
      const slice = await source.read(at + done, count);
      if (slice.length !== count)
        throw new Error(`the file ended after ${at + done + slice.length} of ${source.size} bytes`);
      heap().set(slice, pointer + done);
      done += count;
      progress(done);
    }
  }

  // A decode reads the header first and then no more of the file than the stream can need.
  async function decodeSource(source, options, sink, progress = () => {}) {
    const { limit } = decodeOptions(options);
    const header = await source.read(0, Math.min(4, source.size));
    let length = source.size;
    if (header.length === 4) {
      length = withMemorySync(4, (cell) => {
        heap().set(header, cell);
        return Math.min(source.size, mod._norvak_web_stream_limit(cell));
      });
    }
    if (length > MAXIMUM_MEMORY) throw failure(STATUS.NORVAK_ERROR_OUT_OF_MEMORY);
    return withMemory(length, async (input) => {
      await readInto(source, 0, length, input, (done) => progress(done, length));
      return decodeIn(input, length, limit, sink);
    });
  }

  function decodeIn(input, size, limit, sink) {
    return withMemorySync(8, (cells) => {
      const started = now();
      const max = limit === undefined || limit >= 0xffffffff ? 0xffffffff : limit;
      const status = mod._norvak_decode_alloc_max(input, size, max, cells, cells + 4);
      codec.lastCallMs = now() - started;
      if (status !== 0) throw decodeFailure(status, input, size, limit);
      const out = u32(cells);
      try {
        return sink(heap().subarray(out, out + u32(cells + 4)));
      } finally {
        mod._norvak_free(out);
      }
    });
  }

  // Encode streams: each slice of the file is read and written as its own piece of the
  // literal-only stream, so only one slice and its piece are held at a time.
  async function encodeSource(source, pieces, progress = () => {}) {
    const size = source.size;
    if (tooLarge(size)) throw failure(STATUS.NORVAK_ERROR_CONTENT_TOO_LARGE);
    const alignment = mod._norvak_web_piece_alignment();
    if (SLICE_BYTES % alignment !== 0) throw new Error('the slice size is no multiple of the piece alignment');
    const slice = Math.min(SLICE_BYTES, Math.max(size, 1));
    const bound = mod._norvak_web_piece_bound(slice) >>> 0;
    return withMemory(slice, (input) =>
      withMemory(bound, async (out) => {
        const started = now();
        pieces(heap().subarray(out, out + mod._norvak_web_literal_header(size, out)));
        for (let at = 0; at < size; at += slice) {
          const count = Math.min(slice, size - at);
          await readInto(source, at, count, input, () => {});
          const written = mod._norvak_web_literal_piece(input, count, out) >>> 0;
          pieces(heap().subarray(out, out + written));
          progress(at + count, size);
        }
        codec.lastCallMs = now() - started;
      }),
    );
  }

  // Encode and Pack of content in memory: the output is at most `bound(size)` bytes; the C
  // call says how many.
  function packIn(call, bound, input, size, sink) {
    const capacity = bound(size) >>> 0;
    if (capacity === 0) throw failure(STATUS.NORVAK_ERROR_CONTENT_TOO_LARGE);
    return withMemorySync(capacity, (out) =>
      withMemorySync(4, (cell) => {
        const started = now();
        const status = call(input, size, out, capacity, cell);
        codec.lastCallMs = now() - started;
        if (status !== 0) throw failure(status);
        return sink(heap().subarray(out, out + u32(cell)));
      }),
    );
  }

  // A look at the start of a source before it is read whole: 0 when it can be a save,
  // otherwise the damage status its first bytes and its size already show, which a decode
  // of the whole gives too.
  async function lookAtStart(source) {
    const start = await source.read(0, Math.min(source.size, mod._norvak_start_look_size() >>> 0));
    return withMemorySync(start.length, (pointer) => {
      heap().set(start, pointer);
      return mod._norvak_web_look_at_start(pointer, start.length, source.size);
    });
  }

  // A file that already is a save as this program writes them (it decodes, and is no longer
  // than its stream can be) is decoded into `sink`; false for any other file. Content over
  // `largest` bytes is not tried.
  async function decodeIfSave(source, largest, sink) {
    if (source.size < 4 || (await lookAtStart(source)) !== 0) return false;
    const header = await source.read(0, 4);
    const fits = withMemorySync(8, (cell) => {
      heap().set(header, cell);
      return (
        source.size <= mod._norvak_web_stream_limit(cell) &&
        mod._norvak_content_size(cell, 4, cell + 4) === 0 &&
        u32(cell + 4) <= largest
      );
    });
    if (!fits) return false;
    try {
      await decodeSource(source, undefined, sink);
      return true;
    } catch (error) {
      if (error instanceof NorvakError) return false;
      throw error;
    }
  }

  // Runs `body(pointer, size)` with the input copied into the module's memory.
  function withInput(input, what, body) {
    const bytes = asBytes(input, what);
    if (bytes.length > MAXIMUM_MEMORY) throw failure(STATUS.NORVAK_ERROR_OUT_OF_MEMORY);
    return withMemorySync(bytes.length, (pointer) => {
      heap().set(bytes, pointer);
      return body(pointer, bytes.length);
    });
  }
  const copyOut = (view) => view.slice();

  const codec = {
    decode: (stream, options) => {
      const { limit } = decodeOptions(options);
      return withInput(stream, 'stream', (input, size) => decodeIn(input, size, limit, copyOut));
    },
    encode: (content) =>
      withInput(content, 'content', (input, size) => {
        if (tooLarge(size)) throw failure(STATUS.NORVAK_ERROR_CONTENT_TOO_LARGE);
        return packIn(mod._norvak_encode, mod._norvak_encoded_size, input, size, copyOut);
      }),
    pack: (content) =>
      withInput(content, 'content', (input, size) => {
        if (tooLarge(size)) throw failure(STATUS.NORVAK_ERROR_CONTENT_TOO_LARGE);
        return packIn(mod._norvak_pack, mod._norvak_pack_bound, input, size, copyOut);
      }),
    contentSize: (stream) =>
      withInput(stream, 'stream', (input, size) =>
        withMemorySync(4, (cell) => {
          const status = mod._norvak_content_size(input, size, cell);
          if (status !== 0) throw decodeFailure(status, input, size);
          return u32(cell);
        }),
      ),
    version: () => cString(mod._norvak_version()),
    // How long the last decode, encode or pack spent inside the C calls, in milliseconds.
    lastCallMs: 0,
  };
  // For the workers: the same commands on a Blob or bytes, read slice by slice, the output
  // handed to a sink as views into the module's memory (valid only during the call).
  const streaming = {
    decodeSource,
    encodeSource,
    decodeIfSave,
    lookAtStart,
    // Throws the failure Encode and Pack give content of `size` bytes, if any, at once.
    checkPackable: (size) => {
      if (tooLarge(size)) throw failure(STATUS.NORVAK_ERROR_CONTENT_TOO_LARGE);
    },
    encodedSize: (size) => mod._norvak_encoded_size(size) >>> 0,
    // For a worker's part of a Pack on several (pack-part.js).
    readInto,
    withMemorySync,
    failure,
  };
  Object.defineProperty(codec, 'streaming', { value: streaming, enumerable: false });
  return codec;
}
