import type { NorvakStatusCode } from './dist/norvak_status.js';
export type { NorvakStatusCode };

/** Bytes the package makes: a Uint8Array over a plain ArrayBuffer (TypeScript 5.7 and later
 *  write it Uint8Array<ArrayBuffer>), so it goes into a Blob or a Response as it is. */
export type NorvakBytes = ReturnType<Uint8Array['slice']>;

/** Every kind of bytes the calls take. */
export type NorvakInput = ArrayBufferView | ArrayBuffer;

/** The async calls also take a Blob or a File, read slice by slice. */
export type NorvakSource = NorvakInput | Blob;

/** A failed call: the C status, and the reason in the program's words. */
export declare class NorvakError extends Error {
  /** The numeric norvak_status of the C API. */
  readonly status: number;
  /** Its name in the C header, e.g. "NORVAK_ERROR_TRUNCATED". */
  readonly code: NorvakStatusCode | 'NORVAK_ERROR_UNKNOWN';
  /** For a damaged save, the text the program prints after "Input file is damaged: ";
   *  else the library's short text for the status. */
  readonly reason: string;
  /** True when the stream itself is damaged, not the call. */
  readonly damaged: boolean;
}

export interface DecodeOptions {
  /** Refuse (NORVAK_ERROR_CONTENT_OVER_LIMIT) a stream that announces more content than
   *  this many bytes, before anything is allocated: a few bytes can announce 2 GiB. */
  maxContentSize?: number;
}

export interface Norvak {
  /** A packed save to its plain content. Throws NorvakError for a damaged stream. */
  decode(stream: NorvakInput, options?: DecodeOptions): NorvakBytes;
  /** Plain content to a literal-only packed stream (fast, about 9/8 of the content). */
  encode(content: NorvakInput): NorvakBytes;
  /** Plain content to the smallest packed stream. */
  pack(content: NorvakInput): NorvakBytes;
  /** The content size a stream's header announces. */
  contentSize(stream: NorvakInput): number;
  /** The library's version, e.g. "1.0.0". */
  version(): string;
  /** Milliseconds the last decode, encode or pack spent in the codec itself. */
  readonly lastCallMs: number;
}

export interface CallOptions {
  /** Gives the call up: it rejects at once with the signal's reason, and the worker drops
   *  the job (a job already running stops at its next read of the input). */
  signal?: AbortSignal;
}

export interface ProgressOptions extends CallOptions {
  /** Called as the input is read (and, for encode, written; for pack, as the content is
   *  parsed): bytes done of total. */
  onProgress?: (done: number, total: number) => void;
}

export interface PackOptions extends ProgressOptions {
  /** How many workers the pack may use at once: 1 up; the default is one for each processor
   *  (navigator.hardwareConcurrency, os.availableParallelism()). The result is the same
   *  bytes with any number. Anything else is a RangeError. */
  workers?: number;
}

/** The same commands in a worker, one call at a time; each resolves with a new copy. */
export interface NorvakWorker {
  decode(stream: NorvakSource, options?: DecodeOptions & ProgressOptions): Promise<NorvakBytes>;
  encode(content: NorvakSource, options?: ProgressOptions): Promise<NorvakBytes>;
  /** Plain content to the smallest packed stream, on several workers at once. */
  pack(content: NorvakSource, options?: PackOptions): Promise<NorvakBytes>;
  contentSize(stream: NorvakSource, options?: CallOptions): Promise<number>;
  version(): string;
  /** Ends the worker at once, and with it its memory; calls still running reject. */
  terminate(): void;
}

export interface LoadOptions {
  /** The most memory the codec may use, in bytes: 16 MiB to 4 GiB (the default).
   *  Anything else is a RangeError. */
  maximumMemory?: number;
}

/** Starts an instance of the codec in this thread. */
export declare function load(options?: LoadOptions | null): Promise<Norvak>;

/** Starts an instance of the codec in a worker (a Web Worker, or a Node worker thread). */
export declare function loadWorker(options?: LoadOptions | null): Promise<NorvakWorker>;
