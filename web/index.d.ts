/** The codec's status names, as in the C API's norvak_status. */
export type NorvakStatusCode =
  | 'NORVAK_ERROR_MISSING_HEADER'
  | 'NORVAK_ERROR_COPY_BEFORE_START'
  | 'NORVAK_ERROR_TRUNCATED'
  | 'NORVAK_ERROR_LENGTH_CODE_TOO_LONG'
  | 'NORVAK_ERROR_STORED_TRUNCATED'
  | 'NORVAK_ERROR_BUFFER_TOO_SMALL'
  | 'NORVAK_ERROR_OUT_OF_MEMORY'
  | 'NORVAK_ERROR_INVALID_ARGUMENT'
  | 'NORVAK_ERROR_CONTENT_TOO_LARGE'
  | 'NORVAK_ERROR_CONTENT_OVER_LIMIT'
  | 'NORVAK_ERROR_DATA_AFTER_EMPTY';

/** A failed call: the C status, and the reason in the program's words. */
export declare class NorvakError extends Error {
  /** The numeric norvak_status (1 to 5 and 11: a damaged stream). */
  readonly status: number;
  readonly code: NorvakStatusCode;
  /** For a damaged save, the text the program prints after "Input file is damaged: ". */
  readonly reason: string;
  /** True when the stream itself is damaged, not the call. */
  readonly damaged: boolean;
}

export interface Norvak {
  /** A packed save to its plain content. Throws NorvakError for a damaged stream. */
  decode(stream: Uint8Array): Uint8Array;
  /** Plain content to a literal-only packed stream (fast, about 9/8 of the content). */
  encode(content: Uint8Array): Uint8Array;
  /** Plain content to the smallest packed stream. */
  pack(content: Uint8Array): Uint8Array;
  /** The content size a stream's header announces. */
  contentSize(stream: Uint8Array): number;
  /** The library's version, e.g. "1.0.0". */
  version(): string;
  /** Milliseconds the last decode, encode or pack spent in the codec itself. */
  readonly lastCallMs: number;
}

export interface LoadOptions {
  /** The most memory the codec may use, in bytes (at least 16 MiB; default 2 GiB). */
  maximumMemory?: number;
}

/** Starts an instance of the codec. */
export declare function load(options?: LoadOptions): Promise<Norvak>;
