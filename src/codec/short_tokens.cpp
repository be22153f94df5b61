// The short-token loop of the expander (short_tokens.h): the look-up table of short tokens
// and the loop over them.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "codec/byte_order.h"
#include "codec/compiler.h"
#include "codec/expand_steps.h"
#include "codec/length_code.h"
#include "codec/packed_stream.h"
#include "codec/short_tokens.h"

namespace norvak {
namespace {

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

// The flags of the next six tokens if they are literals: bits 0, 9, ..., 45.
constexpr std::uint64_t kSixLiteralFlags = 0x0000201008040201u;
static_assert(5 * kLiteralTokenBits + kFlagBits <= 64);

// Whether the stream is made of short tokens: false when, over the last kShortTokensJudged
// tokens or so, more than one in kShortTokensPerOther + 1 was another copy, which the copy
// loop of fast_tokens writes faster, having no short token to try first.
constexpr std::size_t kShortTokensPerOther = 4;
constexpr std::size_t kShortTokensJudged = 32;

// The 64 bits of the stream from a cursor on.
std::uint64_t bits_at(const std::uint8_t* in, unsigned shift) {
    return (load_le64(in) >> shift) | ((load_le64(in + sizeof(std::uint64_t)) << 1) << (63 - shift));
}

}  // namespace

// Kept out of line: its registers would crowd those of the general loop that calls it.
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

}  // namespace norvak
