/*
 * norvak: the packed save files of the game, as a C library.
 *
 * A packed stream is a 4-byte size header followed by a body of literal and copy tokens.
 * These functions decode a stream to its content, encode content as a literal-only stream
 * (fast, about 9/8 of the content) and pack content into the smallest stream.
 *
 * Plain pointers and sizes, so that C, C# (P/Invoke) and Python (ctypes) can call them.
 * Every function is thread-safe, never throws, never keeps a pointer it was given, and
 * reports failures as a norvak_status. A NULL pointer is accepted wherever its size is 0.
 * An input buffer and the output buffer of one call must not overlap: the functions that
 * take both return NORVAK_ERROR_INVALID_ARGUMENT when they do.
 * The calling convention is the C one, NORVAK_CALL (cdecl on 32-bit Windows: in C# declare
 * CallingConvention.Cdecl).
 *
 * Decoding is checked: it never reads or writes outside the buffers it is given, and a
 * malformed stream gives a status that says what is wrong. The format has no checksum,
 * so a stream with changed bytes often still decodes, to other content.
 */
#ifndef NORVAK_H
#define NORVAK_H

#include <stddef.h>
#include <stdint.h>

#include "norvak/export.h"
#include "norvak/version.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum norvak_status {
    NORVAK_OK = 0,
    /* The stream is damaged: */
    NORVAK_ERROR_MISSING_HEADER = 1,       /* shorter than its 4-byte size header */
    NORVAK_ERROR_COPY_BEFORE_START = 2,    /* a copy reaches before the first content byte */
    NORVAK_ERROR_TRUNCATED = 3,            /* the body ends before the content is complete */
    NORVAK_ERROR_LENGTH_CODE_TOO_LONG = 4, /* a copy's length code never ends */
    NORVAK_ERROR_STORED_TRUNCATED = 5,     /* stored content shorter than its header says */
    /* The call could not be done: */
    NORVAK_ERROR_BUFFER_TOO_SMALL = 6, /* *out_size tells the size needed */
    NORVAK_ERROR_OUT_OF_MEMORY = 7,
    NORVAK_ERROR_INVALID_ARGUMENT = 8,    /* a NULL pointer where one is needed, or
                                             overlapping input and output buffers */
    NORVAK_ERROR_CONTENT_TOO_LARGE = 9,   /* content of 2 GiB or more can not be packed */
    NORVAK_ERROR_CONTENT_OVER_LIMIT = 10, /* the header announces more content than the
                                             caller's limit (norvak_decode_alloc_max) */
    /* The stream is damaged, too: */
    NORVAK_ERROR_DATA_AFTER_EMPTY = 11, /* a size of 0, yet more than a word follows it */
    /* Not the input's fault: */
    NORVAK_ERROR_INTERNAL = 12,         /* a fault of the library itself, not of the input;
                                           nothing was written to the output */
    NORVAK_STATUS_MAX_ENUM = 0x7fffffff /* keeps every int a valid value; never returned */
} norvak_status;

/* The library's version, e.g. "1.0.0": NORVAK_VERSION_STRING of the library loaded. */
NORVAK_API const char* NORVAK_CALL norvak_version(void);

/* The library's version as a number, NORVAK_VERSION_NUMBER of the library loaded, e.g.
   10000 for 1.0.0; a program compares it with the NORVAK_VERSION_NUMBER it was built with. */
NORVAK_API unsigned NORVAK_CALL norvak_version_number(void);

/*
 * A short English text for a status, without a final full stop, e.g. "it is shorter than
 * 4 bytes"; "" for NORVAK_OK. Never NULL; a static string.
 */
NORVAK_API const char* NORVAK_CALL norvak_status_text(norvak_status status);

/*
 * The status's name as this header spells it, e.g. "NORVAK_ERROR_TRUNCATED"; NULL for a
 * value that is no status. Never NULL for a status of this header; a static string.
 */
NORVAK_API const char* NORVAK_CALL norvak_status_name(norvak_status status);

/*
 * The same reason with the content size named where it matters, e.g. "it ends before all
 * 1000 bytes are decoded" (content_size from norvak_content_size). Writes at most
 * buffer_size bytes including a terminating NUL and returns the whole text's length, as
 * snprintf does; buffer may be NULL when buffer_size is 0.
 */
NORVAK_API size_t NORVAK_CALL norvak_damage_text(norvak_status status, size_t content_size, char* buffer,
                                                 size_t buffer_size);

/*
 * The content size the stream's header announces (it is not checked against the body).
 * NORVAK_ERROR_MISSING_HEADER when stream_size < 4.
 */
NORVAK_API norvak_status NORVAK_CALL norvak_content_size(const uint8_t* stream, size_t stream_size,
                                                         size_t* content_size);

/*
 * A look at a file's start before it is read whole, to tell a file that is no save at all
 * (an image, a text, a movie) at once: NORVAK_OK when the start can be a save's, otherwise
 * the damage status that the start already shows, which a decode of the whole file gives
 * too: a size header that the file's size contradicts (NORVAK_ERROR_MISSING_HEADER,
 * NORVAK_ERROR_DATA_AFTER_EMPTY, NORVAK_ERROR_STORED_TRUNCATED), or first tokens that cannot
 * decode (NORVAK_ERROR_COPY_BEFORE_START, NORVAK_ERROR_LENGTH_CODE_TOO_LONG). start holds
 * the file's first bytes: norvak_start_look_size() of them, or the whole file when it is
 * shorter; file_size is the whole file's size.
 */
NORVAK_API norvak_status NORVAK_CALL norvak_look_at_start(const uint8_t* start, size_t start_size, uint64_t file_size);

/* How many bytes of a file's start norvak_look_at_start reads. */
NORVAK_API size_t NORVAK_CALL norvak_start_look_size(void);

/* The exact size norvak_encode writes for content_size bytes; 0 when that is too large. */
NORVAK_API size_t NORVAK_CALL norvak_encoded_size(size_t content_size);

/* The most norvak_pack writes for content_size bytes; 0 when that is too large. */
NORVAK_API size_t NORVAK_CALL norvak_pack_bound(size_t content_size);

/*
 * Decodes stream into out, which must not overlap stream. On NORVAK_OK *out_size is the
 * content size. On NORVAK_ERROR_BUFFER_TOO_SMALL *out_size is the size the header asks
 * for and out holds unspecified bytes. For untrusted input prefer norvak_decode_alloc_max:
 * a damaged header can ask for up to 2 GiB.
 */
NORVAK_API norvak_status NORVAK_CALL norvak_decode(const uint8_t* stream, size_t stream_size, uint8_t* out,
                                                   size_t out_capacity, size_t* out_size);

/*
 * Decodes stream into a buffer the library allocates, growing it as content is produced
 * rather than trusting the header. On NORVAK_OK *out points to *out_size bytes (NULL when
 * the content is empty): release it with norvak_free. On failure *out is NULL.
 */
NORVAK_API norvak_status NORVAK_CALL norvak_decode_alloc(const uint8_t* stream, size_t stream_size, uint8_t** out,
                                                         size_t* out_size);

/*
 * norvak_decode_alloc for input from anyone: a valid stream of a few dozen bytes can hold
 * 2 GiB of content. When the header announces more than max_content_size bytes this
 * returns NORVAK_ERROR_CONTENT_OVER_LIMIT at once, before any memory is allocated or any
 * byte decoded; otherwise it is norvak_decode_alloc, and never allocates more than
 * max_content_size bytes (at least 1) for the content.
 */
NORVAK_API norvak_status NORVAK_CALL norvak_decode_alloc_max(const uint8_t* stream, size_t stream_size,
                                                             size_t max_content_size, uint8_t** out, size_t* out_size);

/* Releases a buffer from norvak_decode_alloc or norvak_decode_alloc_max; NULL is allowed. */
NORVAK_API void NORVAK_CALL norvak_free(void* buffer);

/*
 * Encodes content as a literal-only stream into out, which must not overlap content.
 * out_capacity needs norvak_encoded_size bytes; otherwise NORVAK_ERROR_BUFFER_TOO_SMALL
 * with *out_size the size needed, found without looking at the content.
 */
NORVAK_API norvak_status NORVAK_CALL norvak_encode(const uint8_t* content, size_t content_size, uint8_t* out,
                                                   size_t out_capacity, size_t* out_size);

/*
 * Packs content into the smallest stream in out, which must not overlap content.
 * out_capacity of norvak_pack_bound bytes is always enough. With less, the whole content
 * is packed first (the size is known only then) and NORVAK_ERROR_BUFFER_TOO_SMALL tells
 * the size needed in *out_size: a size query costs a whole pack, so allocate
 * norvak_pack_bound bytes instead.
 */
NORVAK_API norvak_status NORVAK_CALL norvak_pack(const uint8_t* content, size_t content_size, uint8_t* out,
                                                 size_t out_capacity, size_t* out_size);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* NORVAK_H */
