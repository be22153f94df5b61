// expand_stream: the general unchecked loop with its runs of literals, which hands short
// tokens to their own loop (short_tokens.h), and the checked paths near the ends of the spans.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "codec/byte_order.h"
#include "codec/compiler.h"
#include "codec/expand_kernels.h"
#include "codec/expand_steps.h"
#include "codec/length_code.h"
#include "codec/packed_stream.h"
#include "codec/short_tokens.h"

#ifdef NORVAK_HAVE_AVX2_KERNEL
#include <immintrin.h>
#endif

namespace norvak {
namespace {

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
// output more than kRunOutputMargin from `out_last` on: like every step of the fast loop, it
// never writes the last byte of the room, so the token that completes the content is
// decoded where that is seen. Each step stores kAvx2RunLiterals bytes; at the first copy
// token it keeps only the literals before it and returns, with `in` and `shift` at that token.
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
// Copies exactly `count` bytes from `distance` back, for the checked path: a copy that
// reaches the end of the room.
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
// Returns more when a margin runs out or a length code is too long for one load. The state
// lives in locals here: stores through byte pointers would otherwise make the compiler
// reload it after each one.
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
