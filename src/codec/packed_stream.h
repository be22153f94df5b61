// The packed stream: the container of the game's save files.
//
// A packed stream is a signed 32-bit little-endian size header n followed by a body:
//   n > 0  packed: a bit stream of 32-bit little-endian words, read from bit 0 upward,
//          holding literal tokens (flag 0, 8-bit byte) and copy tokens (flag 1, 3-bit
//          distance class, class-wide distance field, length code);
//   n == 0 empty: no content, and at most one word after the header;
//   n < 0  stored: the -n content bytes follow the header unchanged.
//
// The commands and the library use the codec through this header and growing_expand.h
// (decoding into an output that grows) alone. The codec does no I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/length_code.h"

namespace norvak {

inline constexpr std::size_t kSizeHeaderBytes = 4;
inline constexpr std::size_t kWordBytes = 4;
inline constexpr unsigned kWordBits = 32;

// Token layout.
inline constexpr unsigned kFlagBits = 1;
inline constexpr unsigned kLiteralFlag = 0;
inline constexpr unsigned kCopyFlag = 1;
inline constexpr unsigned kLiteralTokenBits = 9;  // flag + byte
inline constexpr unsigned kDistanceClassBits = 3;
inline constexpr unsigned kDistanceClassCount = 8;

// Distance classes: class c has a field of c + 1 bits and base 2^(c+1) - 2; the copy
// reads from offset + 1 bytes back, where offset = base + field.
struct DistanceClass {
    unsigned field_bits;
    unsigned base;
};
inline constexpr std::array<DistanceClass, kDistanceClassCount> kDistanceClasses{{
    {1, 0},
    {2, 2},
    {3, 6},
    {4, 14},
    {5, 30},
    {6, 62},
    {7, 126},
    {8, 254},
}};
inline constexpr unsigned kMinDistance = 1;
inline constexpr unsigned kMaxDistance = 510;  // class 7, field 255: not 512

// The length code of a copy token: codec/length_code.h.

// An empty stream may carry one padding word after its header. More than that is data a
// size of 0 would throw away (a plain file given where a save was meant, say): damage.
inline constexpr std::size_t kEmptyStreamSlackBytes = kWordBytes;

// The largest content a header can describe without reading as stored mode: the limit of
// every stream Encode and Pack write.
inline constexpr std::uint64_t kMaxContentBytes = 0x7fffffffu;

// ---------------------------------------------------------------------------------------
// Size header

void write_size_header(std::uint32_t n, std::uint8_t* out);
std::int32_t read_size_header(const std::uint8_t* in);

// ---------------------------------------------------------------------------------------
// Literal writer: every byte becomes one 9-bit literal token, no search for repeats.

// 4 + 4 * ceil(9 * content_size / 32): the size of a literal-only stream.
constexpr std::uint64_t literal_stream_size(std::uint64_t content_size) {
    return kSizeHeaderBytes + kWordBytes * ((content_size * kLiteralTokenBits + kWordBits - 1) / kWordBits);
}

// The most bytes a stream with size header `n` can need, header included; a reader may
// stop there, whatever follows. Every token but the last takes at most nine bits per byte
// it adds (a literal exactly nine, a copy fewer), so the content but its last byte fits in
// its literal-only size; the last token may be a copy running past the end with the
// longest length code there is. An empty stream is judged by the one byte past its slack.
inline constexpr unsigned kLongestCopyTokenBits =
    kFlagBits + kDistanceClassBits + kDistanceClasses.back().field_bits + kLongestLengthCodeBits;
constexpr std::uint64_t longest_stream_size(std::int32_t n) {
    if (n < 0) return kSizeHeaderBytes + static_cast<std::uint64_t>(-std::int64_t{n});
    if (n == 0) return kSizeHeaderBytes + kEmptyStreamSlackBytes + 1;
    const std::uint64_t body_bits = (static_cast<std::uint64_t>(n) - 1) * kLiteralTokenBits + kLongestCopyTokenBits;
    return kSizeHeaderBytes + kWordBytes * ((body_bits + kWordBits - 1) / kWordBits);
}

// Streaming literal writer state: lets a caller write a file chunk by chunk in constant memory.
// `bits` holds `pending_bits` (0-31) bits not yet written, oldest in bit 0.
struct LiteralWriter {
    std::uint64_t bits = 0;
    unsigned pending_bits = 0;
};

// The most bytes write_literals can write for `byte_count` input bytes.
constexpr std::size_t max_written_literal_bytes(std::size_t byte_count) {
    return (byte_count * kLiteralTokenBits / kWordBits + 1) * kWordBytes;
}

// Appends the whole words that `bytes` completes to `out` and returns how many bytes
// it wrote; `out` needs room for max_written_literal_bytes(bytes.size()).
std::size_t write_literals(LiteralWriter& state, std::span<const std::uint8_t> bytes, std::uint8_t* out);

// Writes the last, partial word (zero bits above the last token): 0 or 4 bytes.
std::size_t finish_literals(LiteralWriter& state, std::uint8_t* out);

// The whole literal-only stream for `content` (which must be under 2^31 bytes).
std::vector<std::uint8_t> write_literal_stream(std::span<const std::uint8_t> content);

// The same into `out`, which has room for exactly literal_stream_size(content.size()) bytes.
void write_literal_stream(std::span<const std::uint8_t> content, std::uint8_t* out);

// A literal-only stream can be written in pieces, each on its own: a piece that starts at a
// content offset that is a multiple of kLiteralPieceAlignment starts on a whole word of the
// stream, at literal_stream_offset(content_offset).
inline constexpr std::uint64_t kLiteralPieceAlignment = kWordBits;  // 32 literals are 9 words
constexpr std::uint64_t literal_stream_offset(std::uint64_t content_offset) {
    return kSizeHeaderBytes + content_offset / kLiteralPieceAlignment * (kLiteralTokenBits * kWordBytes);
}

// Writes the tokens of `piece`, the content from a multiple of kLiteralPieceAlignment on, to
// `out`, exactly the bytes the stream has there: literal_stream_offset(end) - offset for a
// piece of a multiple of kLiteralPieceAlignment bytes, and for the last piece of the
// content the rest of the stream. Returns how many bytes it wrote.
std::size_t write_literal_piece(std::span<const std::uint8_t> piece, std::uint8_t* out);

// ---------------------------------------------------------------------------------------
// Stream expander (checked: never reads or writes outside the given spans).

enum class ExpandStatus {
    ok,
    missing_header,        // fewer than 4 bytes
    copy_before_start,     // a copy reaches before the first content byte
    truncated,             // the body ends before the content is complete
    length_code_too_long,  // a length field still all ones at width 31
    stored_truncated,      // stored mode with fewer than -n bytes after the header
    output_too_small,      // the content needs more room than the output span has
    data_after_empty,      // a size of 0, and more than a word after the header
};

struct ExpandResult {
    ExpandStatus status = ExpandStatus::ok;
    std::uint64_t content_size = 0;  // the header's content size (|n|); 0 without a header
    // On ok, the bytes the content came from, header included: up to the byte that holds
    // the last token's last bit, the last stored byte, or an empty stream's header.
    std::uint64_t stream_size = 0;
};

// Whether a file of `file_size` bytes that gave `result` ends where its stream does: the
// stream's last byte lies in the file's last 32-bit word, which a writer fills out with
// zero bits. Decoding ignores what follows a stream; a plain file that begins like one
// seldom ends exactly there.
constexpr bool ends_with_stream(const ExpandResult& result, std::uint64_t file_size) {
    return result.status == ExpandStatus::ok && file_size >= result.stream_size &&
           file_size - result.stream_size < kWordBytes;
}

// The content size a stream's header announces: n, 0 or -n (as 64 bits); nothing when
// the stream is shorter than its header.
std::optional<std::uint64_t> announced_content_size(std::span<const std::uint8_t> stream);

// Expands `stream` (header included) into the first content_size bytes of `output`.
// On success exactly content_size bytes are written: the surplus of a final copy is
// dropped. On output_too_small the whole span holds the start of the content and the
// caller may retry with a larger span. On damage the first content_size bytes of the span
// hold unspecified bytes; nothing past them is ever written. Bits past the end of `stream`
// are never used as data, and `stream` need not end on a word boundary.
ExpandResult expand_stream(std::span<const std::uint8_t> stream, std::span<std::uint8_t> output);

// A reason for a failed expansion, in words for a user, without a final full stop,
// e.g. "it ends before all 1000 bytes are decoded". Empty for ok.
std::string describe_damage(const ExpandResult& result);

// The same without the content size, e.g. "it ends before all its content is decoded": a
// fixed text (of static storage, NUL-terminated) for each status.
std::string_view damage_summary(ExpandStatus status);

// ---------------------------------------------------------------------------------------
// A look at a file's start, before the file is read whole: whether it can be a save at all.

// How much of a file's start the look reads: the stream of the content up to the longest
// distance, past which no copy can reach before the start.
inline constexpr std::uint64_t kStartLookBytes = longest_stream_size(static_cast<std::int32_t>(kMaxDistance));

// The damage that `start`, the first bytes of a file of `file_size` bytes (all of them, or
// at least kStartLookBytes), already shows: a size header that the file's size contradicts
// (missing_header, data_after_empty, stored_truncated), or first tokens that copy from
// before the start or never end their length code. A decode of the whole file fails with
// the same status, so such a file is no save at all. ok when the start can be a save's.
ExpandStatus damage_at_start(std::span<const std::uint8_t> start, std::uint64_t file_size);

// ---------------------------------------------------------------------------------------
// Packer: the smallest stream the format allows (literal and copy tokens, optimal parse).
// Never a copy past the end of the content, never stored mode. `content` must be under
// 2^31 bytes.
std::vector<std::uint8_t> pack_stream(std::span<const std::uint8_t> content);

// Where the packer takes its one large table from (2 bytes per content byte, written once
// front to back). By default plain operator new; a caller may give memory that the system
// backs with large pages, which is faster for a large content. `release` gets the size
// `allocate` was asked for; `allocate` throws std::bad_alloc when it has no memory.
struct PackMemory {
    void* (*allocate)(std::size_t bytes);
    void (*release)(void* memory, std::size_t bytes) noexcept;
};
std::vector<std::uint8_t> pack_stream(std::span<const std::uint8_t> content, const PackMemory& memory);

// Threads the packer may use besides: `run(count, work, context)` calls work(context) on up
// to `count` threads at once, the caller's among them, and returns when every call has
// returned (work never throws). The stream is the same, byte for byte, with any count.
struct PackThreads {
    unsigned count;
    void (*run)(unsigned count, void (*work)(void*), void* context);
};
std::vector<std::uint8_t> pack_stream(std::span<const std::uint8_t> content, const PackMemory& memory,
                                      const PackThreads& threads);

}  // namespace norvak
