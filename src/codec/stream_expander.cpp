#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "codec/byte_order.h"
#include "codec/compiler.h"
#include "codec/expand_kernels.h"
#include "codec/length_code.h"
#include "codec/packed_stream.h"

#ifdef NORVAK_HAVE_AVX2_KERNEL
#include <immintrin.h>
#endif

namespace norvak {
namespace {

void copy8(std::uint8_t* dst, const std::uint8_t* src) {
    std::uint64_t v;
    std::memcpy(&v, src, sizeof v);
    std::memcpy(dst, &v, sizeof v);
}

// ---------------------------------------------------------------------------------------
// Literal groups: eight literal tokens are 72 bits; the first 64 of them hold seven
// flags-and-bytes and the eighth flag.

constexpr std::uint64_t kEightLiteralFlags = 0x8040201008040201u;  // bits 0, 9, ..., 63
constexpr std::size_t kLiteralGroupLiterals = 8;
constexpr std::size_t kLiteralGroupBytes = kLiteralGroupLiterals * kLiteralTokenBits / 8;  // 9 bytes

// The inverse of the writer's spread: bytes at bits 9i + 1 (i = 0..6) back to bits 8i.
// Only meaningful while the flags between them are zero.
std::uint64_t gather_seven_literals(std::uint64_t bits) {
    std::uint64_t u = bits >> 1;
    constexpr std::uint64_t by_one = 0x001fe007f801fe00u;  // bytes 1, 3, 5
    u = (u & ~by_one) | ((u & by_one) >> 1);
    constexpr std::uint64_t by_two = 0x3fc00003fffc0000u;  // bytes 2, 3, 6
    u = (u & ~by_two) | ((u & by_two) >> 2);
    constexpr std::uint64_t by_four = 0x0ffffff000000000u;  // bytes 4, 5, 6
    return (u & ~by_four) | ((u & by_four) >> 4);
}

// Where a run of tokens stands: the next token's byte and bit, the next output byte.
struct Cursor {
    const std::uint8_t* in;
    unsigned shift;
    std::uint8_t* out;
};

// The literal runs' steps: literals, the input they take and the widest read and store.
// The portable kernel reads a group at 0 and at 9 (with the 8 bytes after each for the
// eighth byte), AVX2 16 bytes at each of four groups.
constexpr std::size_t kPortableRunLiterals = 2 * 8;
constexpr std::size_t kPortableRunStepBytes = 2 * kLiteralGroupBytes;
constexpr std::size_t kPortableRunReadBytes = kLiteralGroupBytes + 8 + sizeof(std::uint64_t);
constexpr std::size_t kAvx2RunLiterals = 4 * 8;
constexpr std::size_t kAvx2RunStepBytes = 4 * kLiteralGroupBytes;
constexpr std::size_t kAvx2RunReadBytes = 3 * kLiteralGroupBytes + 16;
static_assert(kPortableRunStepBytes * 8 == kPortableRunLiterals * kLiteralTokenBits);
static_assert(kAvx2RunStepBytes * 8 == kAvx2RunLiterals * kLiteralTokenBits);
// What the runs need from their `in_last` and `out_last` on.
constexpr std::size_t kRunInputMargin = 48;
constexpr std::size_t kRunOutputMargin = 32;
static_assert(kRunInputMargin >= kPortableRunReadBytes && kRunInputMargin >= kAvx2RunReadBytes);
// More than a step's store: a run never writes the room's last byte (see literal_run_avx2).
static_assert(kRunOutputMargin >= kPortableRunLiterals && kRunOutputMargin >= kAvx2RunLiterals);

// Writes literal tokens kPortableRunLiterals a step, under the same limits as
// literal_run_avx2 below. The bits start `Shift` bits into a byte, constant through a run,
// so the shifts are immediates.
template <unsigned Shift>
Cursor literal_run_portable(Cursor run, const std::uint8_t* in_last, std::uint8_t* out_last) {
    const std::uint8_t* in = run.in;
    std::uint8_t* out = run.out;
    while (in <= in_last && out < out_last) {
        const std::uint64_t next0 = load_le64(in + 8);
        const std::uint64_t bits0 = (load_le64(in) >> Shift) | ((next0 << 1) << (63 - Shift));
        const std::uint64_t next1 = load_le64(in + kLiteralGroupBytes + 8);
        const std::uint64_t bits1 = (load_le64(in + kLiteralGroupBytes) >> Shift) | ((next1 << 1) << (63 - Shift));
        store_le64(out, gather_seven_literals(bits0) | (((next0 >> Shift) & 0xff) << 56));
        store_le64(out + 8, gather_seven_literals(bits1) | (((next1 >> Shift) & 0xff) << 56));
        const std::uint64_t flags0 = bits0 & kEightLiteralFlags;
        const std::uint64_t flags1 = bits1 & kEightLiteralFlags;
        if ((flags0 | flags1) != 0) {
            const unsigned literals = flags0 != 0 ? static_cast<unsigned>(std::countr_zero(flags0)) / 9
                                                  : 8 + static_cast<unsigned>(std::countr_zero(flags1)) / 9;
            const unsigned bit_count = Shift + kLiteralTokenBits * literals;
            return {in + bit_count / 8, bit_count % 8, out + literals};
        }
        in += kPortableRunStepBytes;
        out += kPortableRunLiterals;
    }
    return {in, Shift, out};
}

using LiteralRunWriter = Cursor (*)(Cursor, const std::uint8_t*, std::uint8_t*);
constexpr LiteralRunWriter kPortableLiteralRuns[8] = {
    literal_run_portable<0>, literal_run_portable<1>, literal_run_portable<2>, literal_run_portable<3>,
    literal_run_portable<4>, literal_run_portable<5>, literal_run_portable<6>, literal_run_portable<7>};

#ifdef NORVAK_HAVE_AVX2_KERNEL
// 32 literal tokens a step. Each token's byte goes to a 16-bit lane with the two input bytes
// that hold it, its flag just below it: literal i of a group of eight starting `shift` bits
// into a byte has its byte at bit 9i + shift + 1. A byte that starts on a byte boundary takes
// the byte before it too, so every byte sits at bit 1 to 8 of its lane and its flag at bit
// 0 to 7. One multiplier per lane then does both shifts: the high half of the product brings
// the byte down to bit 0, the low half lifts the flag to bit 15.
struct LiteralLanes {
    std::array<std::int8_t, 16> pick;  // per lane: the low byte, then the high byte
    std::array<std::uint16_t, 8> multiplier;
};
constexpr std::array<LiteralLanes, 8> kLiteralLanes = [] {
    std::array<LiteralLanes, 8> lanes{};
    for (unsigned shift = 0; shift < 8; ++shift) {
        for (unsigned i = 0; i < 8; ++i) {
            const unsigned start = 9 * i + shift + 1;
            unsigned low = start / 8;
            unsigned at = start % 8;
            if (at == 0) {
                --low;
                at = 8;
            }
            lanes[shift].pick[2 * i] = static_cast<std::int8_t>(low);
            lanes[shift].pick[2 * i + 1] = static_cast<std::int8_t>(low + 1);
            lanes[shift].multiplier[i] = static_cast<std::uint16_t>(1u << (16 - at));
        }
    }
    return lanes;
}();

// Writes literal tokens while the input has kRunInputMargin bytes from `in_last` on and the
// output more than kRunOutputMargin from `out_last` on: like every step of the fast loop, it never writes the last
// byte of the room, so the token that completes the content is decoded where that is seen.
// Each step stores kAvx2RunLiterals bytes; at the first copy token it keeps only the literals before it
// and returns, with `in` and `shift` at that token.
NORVAK_TARGET_AVX2 Cursor literal_run_avx2(Cursor run, const std::uint8_t* in_last, std::uint8_t* out_last) {
    const LiteralLanes& lanes = kLiteralLanes[run.shift];
    const __m256i pick =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes.pick.data())));
    const __m256i multiplier =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes.multiplier.data())));
    const __m256i low_byte = _mm256_set1_epi16(0xff);
    const std::uint8_t* in = run.in;
    std::uint8_t* out = run.out;
    while (in <= in_last && out < out_last) {
        // Groups 0 and 1, then 2 and 3, side by side: 16 literals in each register.
        const __m256i a =
            _mm256_shuffle_epi8(_mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + kLiteralGroupBytes),
                                                    reinterpret_cast<const __m128i*>(in)),
                                pick);
        const __m256i b =
            _mm256_shuffle_epi8(_mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + 3 * kLiteralGroupBytes),
                                                    reinterpret_cast<const __m128i*>(in + 2 * kLiteralGroupBytes)),
                                pick);
        const __m256i bytes = _mm256_packus_epi16(_mm256_and_si256(_mm256_mulhi_epu16(a, multiplier), low_byte),
                                                  _mm256_and_si256(_mm256_mulhi_epu16(b, multiplier), low_byte));
        // packus interleaves the halves: literals 0-7, 16-23, 8-15, 24-31.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute4x64_epi64(bytes, 0xd8));
        // Bit 2i + 1: the flag of literal i.
        const std::uint64_t flags =
            (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_mullo_epi16(a, multiplier)))} |
             std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_mullo_epi16(b, multiplier)))} << 32) &
            0xaaaaaaaaaaaaaaaau;
        if (flags != 0) {
            const unsigned literals = static_cast<unsigned>(std::countr_zero(flags)) / 2;
            const unsigned bits = run.shift + kLiteralTokenBits * literals;
            return {in + bits / 8, bits % 8, out + literals};
        }
        in += kAvx2RunStepBytes;
        out += kAvx2RunLiterals;
    }
    return {in, run.shift, out};
}
#endif

std::atomic<ExpandKernel> chosen_kernel{cpu_has_avx2() ? ExpandKernel::avx2 : ExpandKernel::portable};

// ---------------------------------------------------------------------------------------
// Copies. A distance of 8 or more is copied in 8-byte words, each reading only bytes the
// earlier ones wrote. Below 8 the run is periodic: its last `distance` bytes repeated fill
// a register, which then rotates on by 8 mod distance bytes for each following word, so
// no store has to be read back.

// Multipliers that repeat a value of d bytes across 8 bytes (the products' carries fall off).
constexpr std::array<std::uint64_t, 8> kRepeatEvery{{
    0,
    0x0101010101010101u,
    0x0001000100010001u,
    0x0001000001000001u,
    0x0000000100000001u,
    0x0000010000000001u,
    0x0001000000000001u,
    0x0100000000000001u,
}};

// Bytes to rotate a run's word right, and left, to get the word 8 bytes further on.
constexpr std::array<std::uint8_t, 8> kRotateRight{{0, 0, 0, 16, 0, 24, 16, 8}};
constexpr std::array<std::uint8_t, 8> kRotateLeft{{0, 8, 16, 8, 32, 16, 32, 48}};

struct Period {
    std::uint64_t word;  // the next 8 bytes of the run
    unsigned right;
    unsigned left;
};

// Needs 8 bytes of output before dst and a distance of 1 to 7.
Period period_of(const std::uint8_t* dst, std::size_t distance) {
    const std::uint64_t last = load_le64(dst - 8) >> (8 * (8 - distance));
    return {last * kRepeatEvery[distance], kRotateRight[distance], kRotateLeft[distance]};
}

void rotate(Period& period) { period.word = (period.word >> period.right) | (period.word << period.left); }

// copy_with_overrun's room: it writes the first kCopyOverrunBytes whatever the length, then
// steps of kCopyStepBytes (or of 8 for a period) while the copy is not complete, so it needs
// max(kCopyOverrunBytes, length + kCopyStepBytes) bytes from dst on.
constexpr std::size_t kCopyOverrunBytes = 4 * sizeof(std::uint64_t);
// It reads the 8 bytes before dst for a period (period_of).
constexpr std::size_t kCopyHistoryBytes = sizeof(std::uint64_t);
constexpr std::size_t kCopyStepBytes = 2 * sizeof(std::uint64_t);

// Copies `length` bytes from `distance` back, writing past the copy as said above. Needs 8
// bytes of output before dst. The first block, which is all most copies need, is chosen
// between the two ways without a branch, which the mix of distances and lengths in real
// data would mispredict.
NORVAK_ALWAYS_INLINE void copy_with_overrun(std::uint8_t* dst, std::size_t distance, std::size_t length) {
    const bool periodic = distance < 8;
    Period period = period_of(dst, periodic ? distance : 1);
    const std::uint8_t* src = dst - distance;
    for (unsigned i = 0; i < kCopyOverrunBytes; i += sizeof(std::uint64_t)) {
        const std::uint64_t copied = load_le64(src + i);  // may read a store of this loop
        store_le64(dst + i, periodic ? period.word : copied);
        rotate(period);
    }
    if (length <= kCopyOverrunBytes) return;

    std::uint8_t* const end = dst + length;
    dst += kCopyOverrunBytes;
    if (periodic) {
        do {
            store_le64(dst, period.word);
            rotate(period);
            dst += sizeof(std::uint64_t);
        } while (dst < end);
    } else {
        do {
            copy8(dst, dst - distance);
            copy8(dst + 8, dst + 8 - distance);
            dst += kCopyStepBytes;
        } while (dst < end);
    }
}

// Copies exactly `count` bytes from `distance` back.
void copy_exact(std::uint8_t* dst, std::size_t distance, std::size_t count, std::size_t history) {
    if (distance >= 8) {
        for (; count >= 8; count -= 8, dst += 8) copy8(dst, dst - distance);
    } else if (distance == 1) {
        if (count != 0) std::memset(dst, dst[-1], count);
        return;
    } else if (history >= 8) {
        Period period = period_of(dst, distance);
        for (; count >= 8; count -= 8, dst += 8) {
            store_le64(dst, period.word);
            rotate(period);
        }
    }
    for (; count != 0; --count, ++dst) *dst = *(dst - distance);
}

// ---------------------------------------------------------------------------------------
// The shape of a length code by the run of ones it starts with, in one look-up: the group
// and then each field's place would be a chain of dependent steps on every copy.

struct LengthCodeShape {
    std::uint64_t before_last_field;
    std::uint32_t last_field_mask;
    std::uint8_t last_field_start;
    std::uint8_t code_bits;
};
constexpr std::array<LengthCodeShape, 65> kLengthCodeShapes = [] {
    std::array<LengthCodeShape, 65> shapes{};
    for (unsigned run = 0; run <= 64; ++run) {
        const unsigned k = kLengthGroupByOnesRun[run];
        shapes[run] = {length_before_last_field(k), kLengthFieldMasks[std::min(k + 2, kMaxLengthFieldBits)],
                       static_cast<std::uint8_t>(length_field_start(k)),
                       static_cast<std::uint8_t>(length_field_start(k + 1))};
    }
    return shapes;
}();

// ---------------------------------------------------------------------------------------

enum class Progress { more, finished, copy_before_start, truncated, length_code_too_long, output_too_small };

ExpandStatus status_of(Progress progress) {
    switch (progress) {
    case Progress::copy_before_start:
        return ExpandStatus::copy_before_start;
    case Progress::truncated:
        return ExpandStatus::truncated;
    case Progress::length_code_too_long:
        return ExpandStatus::length_code_too_long;
    case Progress::output_too_small:
        return ExpandStatus::output_too_small;
    case Progress::more:
    case Progress::finished:
        break;
    }
    return ExpandStatus::ok;
}

// Where one expansion stands. Bit positions are 64-bit: a body may hold more than 2^32
// bits even where size_t is 32 bits.
struct Expansion {
    const std::uint8_t* in;
    const std::uint8_t* in_end;
    std::uint64_t pos;
    std::uint64_t bit_end;
    std::uint8_t* out_begin;
    std::uint8_t* out;
    std::uint8_t* out_limit;  // the end of the content or of the output span, whichever is first
    std::uint64_t content_size;
    // Turns of the fast loop before short_tokens is tried again: kept from one call of
    // fast_tokens to the next, for a copy-heavy stream goes through the checked loop often.
    unsigned without_short_tokens = 0;
};

std::size_t produced(const Expansion& e) { return static_cast<std::size_t>(e.out - e.out_begin); }
std::size_t room(const Expansion& e) { return static_cast<std::size_t>(e.out_limit - e.out); }

// A copy that may reach the end of the room: writes exactly what fits.
Progress finish_copy(Expansion& e, std::size_t distance, std::uint64_t length) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(length, room(e)));
    copy_exact(e.out, distance, count, produced(e));
    e.out += count;
    if (produced(e) == e.content_size) return Progress::finished;  // a surplus is dropped
    if (count < length) return Progress::output_too_small;
    return Progress::more;
}

// ---------------------------------------------------------------------------------------
// Short tokens: single literals and copies of 2 to 4 bytes (a length code of one field) one
// after another, as an optimal parse writes them for content like a save's fields: about
// one token for two bytes. Three things make them fast:
//  - The one step from a token to the next that cannot wait is finding where the next one
//    starts. It is two shifts and a conditional move: every short token is kShortTokenBits
//    plus 2 (a literal) or its distance class (a copy).
//  - Everything else a token needs comes from one look-up of its first bits, which a short
//    token never passes: its length, 0 for a token that is not short, and a copy's distance.
//  - A literal and a copy are written the same way, without a branch between them, which
//    the processor would mispredict: which kind comes next is a coin toss. Each is an
//    8-byte load and store: from the copy's source, or from the literal's own entry.
// Tokens go in groups of four, whose bits are in one 64-bit word; the next group's bits are
// loaded while a group is decoded, and the margins are checked every two groups. Other
// copies are written by other_copy without leaving the loop; six literals in a row, or a
// token too long for a word, end it with the token unread, for the other loops.

// Every short token takes kShortTokenBits, and a literal kLiteralExtraBits more, a copy as
// many more as its distance class.
constexpr unsigned kShortTokenBits =
    kFlagBits + kDistanceClassBits + kDistanceClasses[0].field_bits + kFirstLengthFieldBits;
constexpr unsigned kLiteralExtraBits = kLiteralTokenBits - kShortTokenBits;
static_assert([] {
    for (unsigned cls = 0; cls < kDistanceClassCount; ++cls)
        if (kFlagBits + kDistanceClassBits + kDistanceClasses[cls].field_bits + kFirstLengthFieldBits !=
            kShortTokenBits + cls)
            return false;
    return true;
}());
// The longest short token: its look-up index.
constexpr unsigned kShortTokenIndexBits = kShortTokenBits + kDistanceClassCount - 1;

// A short token by its first kShortTokenIndexBits bits: its length from bit
// kShortLengthShift on: 1 for a literal, 2 to 4 for a copy, and 0 for a token that is not
// short: a copy with a longer length code, or one that overlaps itself, which needs a period
// repeated. Below that a copy's distance, or a literal's byte: a literal is written with an
// 8-byte load from its own entry, whose first byte it is.
constexpr unsigned kShortLengthShift = 9;
static_assert(kMaxDistance < (1u << kShortLengthShift));
constexpr std::uint16_t kShortDistanceMask = (1u << kShortLengthShift) - 1;
constexpr std::size_t kShortTokenCount = std::size_t{1} << kShortTokenIndexBits;
constexpr std::size_t kShortTokenBytes = 2;
// Little-endian entries, with room after the last for its 8-byte load.
constexpr std::array<std::uint8_t, kShortTokenCount * kShortTokenBytes + sizeof(std::uint64_t)> kShortTokens = [] {
    std::array<std::uint8_t, kShortTokenCount * kShortTokenBytes + sizeof(std::uint64_t)> tokens{};
    for (unsigned bits = 0; bits < kShortTokenCount; ++bits) {
        unsigned entry = 0;
        if ((bits & 1) == kLiteralFlag) {
            entry = ((bits >> kFlagBits) & 0xff) | 1u << kShortLengthShift;
        } else {
            const unsigned cls = (bits >> kFlagBits) & (kDistanceClassCount - 1);
            const DistanceClass& c = kDistanceClasses[cls];
            const unsigned field_at = kFlagBits + kDistanceClassBits;
            const unsigned distance = c.base + ((bits >> field_at) & kLengthFieldMasks[c.field_bits]) + 1;
            const unsigned code = (bits >> (field_at + c.field_bits)) & kLengthFieldMasks[kFirstLengthFieldBits];
            const unsigned length = kMinCopyLength + code;
            if (code != kLengthFieldMasks[kFirstLengthFieldBits] && distance >= length)
                entry = distance | length << kShortLengthShift;
        }
        tokens[kShortTokenBytes * bits] = static_cast<std::uint8_t>(entry);
        tokens[kShortTokenBytes * bits + 1] = static_cast<std::uint8_t>(entry >> 8);
    }
    return tokens;
}();
// The longest short copy, written with one 8-byte store.
constexpr unsigned kLongestShortCopy = kMinCopyLength + kLengthFieldMasks[kFirstLengthFieldBits] - 1;
static_assert(kLongestShortCopy <= sizeof(std::uint64_t));

// A group: as many short tokens as a word's bits always hold.
constexpr unsigned kShortGroupTokens = 4;
static_assert(kShortGroupTokens * kShortTokenIndexBits <= 64);
// The next group starts at least this many bytes on, where its word is loaded from: two
// 8-byte loads then reach any bit of it.
constexpr std::size_t kShortGroupAheadBytes = kShortGroupTokens * kShortTokenBits / 8;
static_assert(7 + kShortGroupTokens * kShortTokenIndexBits - 8 * kShortGroupAheadBytes + 64 <= 128);
// The input a group reads from its position: the next group's word, or, when a token is not
// short, the word at that token, which starts at most kShortLastTokenBytes on.
constexpr std::size_t kShortLastTokenBytes = (7 + (kShortGroupTokens - 1) * kShortTokenIndexBits) / 8;
constexpr std::size_t kShortInputMargin =
    std::max(kShortGroupAheadBytes, kShortLastTokenBytes) + 2 * sizeof(std::uint64_t);
// The room a group writes from its output position: all but the last token's bytes, and its
// 8-byte store. The content it adds, and the input it moves on, are at most:
constexpr std::size_t kShortGroupRoom = (kShortGroupTokens - 1) * kLongestShortCopy + sizeof(std::uint64_t);
constexpr std::size_t kShortGroupContent = kShortGroupTokens * kLongestShortCopy;
constexpr std::size_t kShortGroupBytes = (7 + kShortGroupTokens * kShortTokenIndexBits) / 8;

// The flags of the next six tokens if they are literals: bits 0, 9, ..., 45.
constexpr std::uint64_t kSixLiteralFlags = 0x0000201008040201u;
static_assert(5 * kLiteralTokenBits + kFlagBits <= 64);

// Where short_tokens left off, and whether the stream is made of short tokens: false when,
// over the last kShortTokensJudged tokens or so, more than one in kShortTokensPerOther + 1
// was another copy, which the copy loop of fast_tokens writes faster, having no short
// token to try first.
constexpr std::size_t kShortTokensPerOther = 4;
constexpr std::size_t kShortTokensJudged = 32;
struct ShortRun {
    Cursor cursor;
    bool worth_it;
};

// The 64 bits of the stream from a cursor on.
std::uint64_t bits_at(const std::uint8_t* in, unsigned shift) {
    return (load_le64(in) >> shift) | ((load_le64(in + sizeof(std::uint64_t)) << 1) << (63 - shift));
}

// Needs kMaxDistance bytes of output before the cursor, so that no copy can reach before
// the start; kShortInputMargin bytes of input from `in_last` on, and the fast loop's output
// margin from `out_last` on.
NORVAK_NEVER_INLINE ShortRun short_tokens(Cursor c, const std::uint8_t* in_last, std::uint8_t* out_last,
                                          const std::uint8_t* out_begin, std::uint8_t* out_end) {
    if (c.out - out_begin < static_cast<std::ptrdiff_t>(kMaxDistance)) return {c, true};
    const std::uint8_t* in = c.in;
    unsigned shift = c.shift;
    std::uint8_t* out = c.out;
    std::uint64_t bits = bits_at(in, shift);
    std::size_t short_count = 0;
    std::size_t other_count = 0;

    // Any other copy whose bits are in the word and whose bytes fit the room: written here
    // too, for a stream of long and short copies mixed would leave the loop at each.
    const auto other_copy = [&] {
        const unsigned cls = static_cast<unsigned>(bits >> kFlagBits) & 7;
        const unsigned head_bits = kFlagBits + kDistanceClassBits + cls + 1;
        const std::uint64_t code = bits >> head_bits;
        const LengthCodeShape& shape = kLengthCodeShapes[static_cast<unsigned>(std::countr_one(code))];
        const unsigned token_bits = head_bits + shape.code_bits;
        if (token_bits > 64) return false;
        const std::size_t length = static_cast<std::size_t>(shape.before_last_field +
                                                            ((code >> shape.last_field_start) & shape.last_field_mask));
        const std::size_t room = static_cast<std::size_t>(out_end - out);
        if (room < kCopyOverrunBytes || length + kCopyStepBytes > room) return false;
        const std::size_t field_mask = (std::size_t{2} << cls) - 1;
        const std::size_t distance =
            field_mask + (static_cast<std::size_t>(bits >> (kFlagBits + kDistanceClassBits)) & field_mask);
        copy_with_overrun(out, distance, length);
        out += length;
        shift += token_bits;
        in += shift / 8;
        shift %= 8;
        return true;
    };

    const std::uint64_t literal_extra = in_register(std::uint64_t{kLiteralExtraBits});
    // Four short tokens from `bits`; false, at the first token that is not short, with
    // the cursor there.
    const auto group = [&] {
        const std::uint64_t ahead_low = load_le64(in + kShortGroupAheadBytes);
        const std::uint64_t ahead_high = load_le64(in + kShortGroupAheadBytes + sizeof(std::uint64_t));
        // Bits from the start of the next group's word to the next token: negative until
        // the group ends.
        std::ptrdiff_t at = static_cast<std::ptrdiff_t>(shift) - 8 * static_cast<std::ptrdiff_t>(kShortGroupAheadBytes);
        unsigned taken = 0;
        for (; taken < kShortGroupTokens; ++taken) {
            const std::uint8_t* const token = &kShortTokens[kShortTokenBytes * (bits & (kShortTokenCount - 1))];
            const std::size_t entry = load_le16(token);
            const std::size_t length = entry >> kShortLengthShift;
            if (length == 0) break;
            std::uint64_t extra = literal_extra;
            std::uint64_t from = reinterpret_cast<std::uintptr_t>(token);
            move_if_low_bit(bits, extra, (bits >> kFlagBits) & (kDistanceClassCount - 1), from,
                            reinterpret_cast<std::uintptr_t>(out - (entry & kShortDistanceMask)));
            store_le64(out, load_le64(reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(from))));
            out += length;
            bits = (bits >> kShortTokenBits) >> extra;
            at += static_cast<std::ptrdiff_t>(kShortTokenBits + extra);
        }
        short_count += taken;
        in += static_cast<std::ptrdiff_t>(kShortGroupAheadBytes) + (at >> 3);
        shift = static_cast<unsigned>(at & 7);
        if (taken < kShortGroupTokens) return false;
        // `at` is 4 to 39 here: both shifts are in range.
        bits = (ahead_low >> at) | (ahead_high << (64 - at));
        return true;
    };

    // Two groups a turn: the first moves on at most kShortGroupBytes and kShortGroupContent.
    while (in + kShortGroupBytes <= in_last && out + kShortGroupContent <= out_last) {
        if ((bits & kSixLiteralFlags) == 0) break;
        if (group() && group()) continue;
        bits = bits_at(in, shift);
        if (!other_copy()) break;
        ++other_count;
        // Judged every so many tokens, so that a long run of other copies leaves soon.
        if (short_count + other_count >= kShortTokensJudged) {
            if (other_count * kShortTokensPerOther > short_count) break;
            short_count = 0;
            other_count = 0;
        }
        if (in > in_last) break;
        bits = bits_at(in, shift);
    }
    return {{in, shift, out}, other_count * kShortTokensPerOther <= short_count};
}

// The fast loop's margins: it reads two 8-byte words at its input position, and writes at
// most kCopyOverrunBytes from its output position, never the room's last byte.
constexpr std::size_t kFastInputMargin = 2 * sizeof(std::uint64_t);
constexpr std::size_t kFastOutputMargin = kCopyOverrunBytes;
static_assert(kFastOutputMargin >= kRunOutputMargin, "literal runs share the output limit");
static_assert(kFastOutputMargin > kShortGroupRoom && kFastOutputMargin > kShortGroupContent,
              "a group of short tokens stays in the room and never completes the content");

// After short_tokens found mostly other copies, the loop below goes on without it for this
// many turns (each a run of literals or of copies) before it tries again.
constexpr unsigned kTurnsWithoutShortTokens = 1024;

// Decodes tokens while at least kFastInputMargin input bytes and kFastOutputMargin bytes of
// room remain, so every load and every whole-word store below stays inside both spans.
// Returns more when a margin runs out or a length code is too long for one load. The state lives in locals here:
// stores through byte pointers would otherwise make the compiler reload it after each one.
Progress fast_tokens(Expansion& e) {
    if (e.in_end - e.in < static_cast<std::ptrdiff_t>(kFastInputMargin) ||
        e.out_limit - e.out_begin < static_cast<std::ptrdiff_t>(kFastOutputMargin))
        return Progress::more;
    const std::uint8_t* const in_last = e.in_end - kFastInputMargin;
    std::uint8_t* const out_end = e.out_limit;
    std::uint8_t* const out_last = out_end - kFastOutputMargin;
    std::uint8_t* const out_begin = e.out_begin;
    const std::uint8_t* p = e.in + static_cast<std::size_t>(e.pos >> 3);
    unsigned shift = static_cast<unsigned>(e.pos & 7);
    std::uint8_t* out = e.out;
    unsigned without_short_tokens = e.without_short_tokens;
    const auto advance = [&](unsigned bit_count) {
        shift += bit_count;
        p += shift >> 3;
        shift &= 7;
    };
    const auto save = [&] {
        e.pos = std::uint64_t{static_cast<std::size_t>(p - e.in)} * 8 + shift;
        e.out = out;
        e.without_short_tokens = without_short_tokens;
    };

#ifdef NORVAK_HAVE_AVX2_KERNEL
    const bool avx2 = chosen_kernel.load(std::memory_order_relaxed) == ExpandKernel::avx2;
#endif
    const std::uint8_t* const in_last_short =
        e.in_end - std::min<std::ptrdiff_t>(e.in_end - e.in, static_cast<std::ptrdiff_t>(kShortInputMargin));
    const std::uint8_t* const in_last_wide =
        e.in_end - std::min<std::ptrdiff_t>(e.in_end - e.in, static_cast<std::ptrdiff_t>(kRunInputMargin));

    while (p <= in_last && out <= out_last) {
        if (without_short_tokens == 0) {
            const ShortRun run = short_tokens({p, shift, out}, in_last_short, out_last, out_begin, out_end);
            p = run.cursor.in;
            shift = run.cursor.shift;
            out = run.cursor.out;
            if (!run.worth_it) without_short_tokens = kTurnsWithoutShortTokens;
            if (p > in_last || out > out_last) break;
        } else {
            --without_short_tokens;
        }
        std::uint64_t next = load_le64(p + sizeof(std::uint64_t));
        std::uint64_t bits = (load_le64(p) >> shift) | ((next << 1) << (63 - shift));

        if ((bits & 1) == kLiteralFlag) {
            // Eight literals at a time while the flags allow; 72 bits keep the shift.
            for (;;) {
                const std::uint64_t flags = bits & kEightLiteralFlags;
                store_le64(out, gather_seven_literals(bits) | (((next >> shift) & 0xff) << 56));
                if (flags != 0) {
                    const unsigned run = static_cast<unsigned>(std::countr_zero(flags)) / kLiteralTokenBits;
                    out += run;
                    advance(kLiteralTokenBits * run);
                    break;
                }
                out += kLiteralGroupLiterals;
                p += kLiteralGroupBytes;
                // A run of eight or more: likely a long one, worth a loop of its own.
                {
#ifdef NORVAK_HAVE_AVX2_KERNEL
                    const Cursor run = avx2 ? literal_run_avx2({p, shift, out}, in_last_wide, out_last)
                                            : kPortableLiteralRuns[shift]({p, shift, out}, in_last_wide, out_last);
#else
                    const Cursor run = kPortableLiteralRuns[shift]({p, shift, out}, in_last_wide, out_last);
#endif
                    p = run.in;
                    shift = run.shift;
                    out = run.out;
                }
                if (p > in_last || out > out_last) break;
                next = load_le64(p + sizeof(std::uint64_t));
                bits = (load_le64(p) >> shift) | ((next << 1) << (63 - shift));
            }
            continue;
        }

        // Copies one after another: the next token's bits come from the two words already
        // loaded, not from a load at the new position, which would lengthen the chain of
        // dependent steps from one token to the next.
        for (;;) {
            const unsigned cls = static_cast<unsigned>(bits >> 1) & 7;
            const std::size_t distance =
                (std::size_t{2} << cls) - 1 + (static_cast<std::size_t>(bits >> 4) & ((std::size_t{2} << cls) - 1));
            const unsigned head_bits = kFlagBits + kDistanceClassBits + cls + 1;
            const std::uint64_t code = bits >> head_bits;
            const LengthCodeShape& shape = kLengthCodeShapes[static_cast<unsigned>(std::countr_one(code))];
            const unsigned code_bits = shape.code_bits;
            if (code_bits > 64 - head_bits) {  // a long length code: checked path
                save();
                return Progress::more;
            }
            const std::size_t length = static_cast<std::size_t>(
                shape.before_last_field + ((code >> shape.last_field_start) & shape.last_field_mask));
            const unsigned token_bits = head_bits + code_bits;
            // The 64 bits after the token: the rest of these, then those of `next` from the
            // same position on, which reach far enough unless the token was very long.
            const std::uint64_t following = ((bits >> (token_bits - 1)) >> 1) | ((next >> shift) << (64 - token_bits));
            const bool following_whole = token_bits + shift <= 64;
            advance(token_bits);

            const std::size_t history = static_cast<std::size_t>(out - out_begin);
            if (distance > history) {
                save();
                return Progress::copy_before_start;
            }
            if (length + kCopyStepBytes > static_cast<std::size_t>(out_end - out) || history < kCopyHistoryBytes) {
                save();
                if (const Progress progress = finish_copy(e, distance, length); progress != Progress::more)
                    return progress;
                out = e.out;
                break;
            }
            copy_with_overrun(out, distance, length);
            out += length;
            if (p > in_last || out > out_last || !following_whole) break;
            next = load_le64(p + sizeof(std::uint64_t));
            bits = following;
            if ((bits & 1) == kLiteralFlag) break;
        }
    }
    save();
    return Progress::more;
}

// Up to 57 bits from the current position, zeros past the end of the body.
std::uint64_t peek(const Expansion& e) {
    const std::uint8_t* p = e.in + static_cast<std::size_t>(e.pos >> 3);
    const std::size_t available = static_cast<std::size_t>(e.in_end - p);
    std::uint64_t v = 0;
    if (available >= 8) {
        v = load_le64(p);
    } else {
        for (std::size_t i = 0; i < available; ++i) v |= std::uint64_t{p[i]} << (8 * i);
    }
    return v >> (e.pos & 7);
}

bool take(Expansion& e, unsigned width, std::uint32_t& value) {
    if (e.bit_end - e.pos < width) return false;
    value = static_cast<std::uint32_t>(peek(e)) & kLengthFieldMasks[width];
    e.pos += width;
    return true;
}

// One token, every field checked against the end of the body.
Progress checked_token(Expansion& e) {
    std::uint32_t flag = 0;
    if (!take(e, kFlagBits, flag)) return Progress::truncated;
    if (flag == kLiteralFlag) {
        std::uint32_t byte = 0;
        if (!take(e, 8, byte)) return Progress::truncated;
        if (e.out == e.out_limit) return Progress::output_too_small;  // the content is not complete yet
        *e.out++ = static_cast<std::uint8_t>(byte);
        return produced(e) == e.content_size ? Progress::finished : Progress::more;
    }
    std::uint32_t cls = 0;
    std::uint32_t field = 0;
    if (!take(e, kDistanceClassBits, cls) || !take(e, kDistanceClasses[cls].field_bits, field))
        return Progress::truncated;
    const std::size_t distance = std::size_t{kDistanceClasses[cls].base} + field + 1;
    bool too_long = false;
    const std::uint64_t length =
        read_length_code([&e](unsigned width, std::uint32_t& value) { return take(e, width, value); }, too_long);
    if (length == 0) return too_long ? Progress::length_code_too_long : Progress::truncated;
    if (distance > produced(e)) return Progress::copy_before_start;
    return finish_copy(e, distance, length);
}

Progress expand_packed(Expansion& e) {
    for (;;) {
        if (const Progress progress = fast_tokens(e); progress != Progress::more) return progress;
        if (const Progress progress = checked_token(e); progress != Progress::more) return progress;
    }
}

ExpandResult expand_stored(std::span<const std::uint8_t> body, std::span<std::uint8_t> output, std::uint64_t size) {
    if (body.size() < size) return {ExpandStatus::stored_truncated, size};
    const bool fits = output.size() >= size;
    const std::size_t count = fits ? static_cast<std::size_t>(size) : output.size();
    // memmove: a caller may hand in the stream's own bytes as the output.
    if (count != 0) std::memmove(output.data(), body.data(), count);
    if (!fits) return {ExpandStatus::output_too_small, size};
    return {ExpandStatus::ok, size, kSizeHeaderBytes + size};
}

}  // namespace

bool expand_kernel_available(ExpandKernel kernel) { return kernel == ExpandKernel::portable || cpu_has_avx2(); }

ExpandKernel use_expand_kernel(ExpandKernel kernel) {
    const ExpandKernel before = chosen_kernel.load(std::memory_order_relaxed);
    if (expand_kernel_available(kernel)) chosen_kernel.store(kernel, std::memory_order_relaxed);
    return before;
}

ExpandResult expand_stream(std::span<const std::uint8_t> stream, std::span<std::uint8_t> output) {
    if (stream.size() < kSizeHeaderBytes) return {ExpandStatus::missing_header, 0};
    const std::int64_t n = read_size_header(stream.data());
    const std::span<const std::uint8_t> body = stream.subspan(kSizeHeaderBytes);
    if (n == 0) {
        if (body.size() > kEmptyStreamSlackBytes) return {ExpandStatus::data_after_empty, 0};
        return {ExpandStatus::ok, 0, kSizeHeaderBytes};
    }
    if (n < 0) return expand_stored(body, output, static_cast<std::uint64_t>(-n));
    const std::uint64_t content_size = static_cast<std::uint64_t>(n);
    Expansion e{body.data(),
                body.data() + body.size(),
                0,
                std::uint64_t{body.size()} * 8,
                output.data(),
                output.data(),
                output.data() + static_cast<std::size_t>(std::min<std::uint64_t>(output.size(), content_size)),
                content_size,
                0};
    const ExpandStatus status = status_of(expand_packed(e));
    // The content is complete just past its last token.
    return {status, content_size, status == ExpandStatus::ok ? kSizeHeaderBytes + (e.pos + 7) / 8 : 0};
}

}  // namespace norvak
