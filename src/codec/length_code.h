// The length code of a copy token: the length starts at 2; fields of width 2, 3, 4, ... are
// added while a field is all ones. A reader accepts widths up to 31; one still all ones there
// is malformed.
//
// The lengths whose code has the same number of fields form a group ([2,4], [5,11],
// [12,26], ...); every length of a group costs the same bits, which the packer's search is
// built on. Reading, writing and costing a code all go through this file.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace norvak {

inline constexpr unsigned kMinCopyLength = 2;
inline constexpr unsigned kFirstLengthFieldBits = 2;
inline constexpr unsigned kMaxLengthFieldBits = 31;
inline constexpr std::array<std::uint32_t, kMaxLengthFieldBits + 1> kLengthFieldMasks = [] {
    std::array<std::uint32_t, kMaxLengthFieldBits + 1> masks{};
    for (unsigned width = 0; width <= kMaxLengthFieldBits; ++width)
        masks[width] = static_cast<std::uint32_t>((std::uint64_t{1} << width) - 1);
    return masks;
}();

// The bits of the longest code a reader accepts: every field from 2 to 31 bits.
inline constexpr unsigned kLongestLengthCodeBits = [] {
    unsigned bits = 0;
    for (unsigned width = kFirstLengthFieldBits; width <= kMaxLengthFieldBits; ++width) bits += width;
    return bits;
}();

// ---------------------------------------------------------------------------------------
// Groups: group g (from 0) holds the lengths whose code has g + 1 fields, g of them all ones.

struct LengthGroup {
    std::uint64_t first;
    std::uint64_t last;
    unsigned code_bits;
};
inline constexpr unsigned kLengthGroupCount = 30;  // 30 fields reach past 2^31
inline constexpr std::array<LengthGroup, kLengthGroupCount> kLengthGroups = [] {
    std::array<LengthGroup, kLengthGroupCount> groups{};
    std::uint64_t first = kMinCopyLength;
    unsigned bits = 0;
    for (unsigned g = 0; g < kLengthGroupCount; ++g) {
        const unsigned width = kFirstLengthFieldBits + g;
        const std::uint64_t span = (std::uint64_t{1} << width) - 1;
        bits += width;
        groups[g] = {first, first + span - 1, bits};
        first += span;
    }
    return groups;
}();

// The group of a length (2 up to the last length of the last group).
constexpr unsigned length_group(std::uint64_t length) {
    // Group g holds the lengths L with L + g + 2 of bit width g + 3; without the g that is
    // g + 3 or, near the group's start, one less.
    auto g = static_cast<unsigned>(std::bit_width(length + 2)) - 3;
    if (length > kLengthGroups[g].last) ++g;
    return g;
}

// Where field k of a code starts: 2 + 3 + ... + (k+1) = k(k+3)/2. So field k + 1 is the last
// one of a code of group k, which ends at field_start(k + 1).
constexpr unsigned length_field_start(unsigned k) { return k * (k + 3) / 2; }

// ---------------------------------------------------------------------------------------
// Reading. A code of group k (k all-ones fields) starts with at least length_field_start(k)
// and fewer than length_field_start(k + 1) one bits, so the run of ones gives k in one look-up.

inline constexpr std::array<std::uint8_t, 65> kLengthGroupByOnesRun = [] {
    std::array<std::uint8_t, 65> table{};
    for (unsigned run = 0; run <= 64; ++run) {
        unsigned k = 0;
        while (length_field_start(k + 1) <= run) ++k;
        table[run] = static_cast<std::uint8_t>(k);
    }
    return table;
}();

// The length before the last field of group k: kLengthGroups[k].first, in closed form.
constexpr std::uint64_t length_before_last_field(unsigned k) { return (std::uint64_t{4} << k) - 2 - k; }
static_assert(length_before_last_field(0) == kLengthGroups[0].first);
static_assert(length_before_last_field(kLengthGroupCount - 1) == kLengthGroups[kLengthGroupCount - 1].first);

// Reads a code field by field: take(width, value) gives the next `width` bits or false at the
// end of the input. Returns the length, or 0 when the input ended (`too_long` false) or a
// field was still all ones at width 31 (`too_long` true).
template <typename TakeBits>
std::uint64_t read_length_code(TakeBits&& take, bool& too_long) {
    too_long = false;
    std::uint64_t length = kMinCopyLength;
    for (unsigned width = kFirstLengthFieldBits;; ++width) {
        std::uint32_t value = 0;
        if (!take(width, value)) return 0;
        length += value;
        if (value != kLengthFieldMasks[width]) return length;
        if (width == kMaxLengthFieldBits) {
            too_long = true;
            return 0;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Writing

// The code of a length of group g as one value of kLengthGroups[g].code_bits bits: the
// all-ones fields, then what is left in the last one. Only for codes of up to 32 bits.
constexpr std::uint32_t length_code_value(std::uint64_t length, unsigned g) {
    const unsigned ones = kLengthGroups[g].code_bits - (kFirstLengthFieldBits + g);
    return kLengthFieldMasks[ones] | (static_cast<std::uint32_t>(length - kLengthGroups[g].first) << ones);
}

// Writes a code of any length field by field through put(value, width).
template <typename PutBits>
void write_length_code(std::uint64_t length, PutBits&& put) {
    std::uint64_t rest = length - kMinCopyLength;
    for (unsigned width = kFirstLengthFieldBits;; ++width) {
        const std::uint32_t all_ones = kLengthFieldMasks[width];
        if (rest < all_ones) {
            put(static_cast<std::uint32_t>(rest), width);
            return;
        }
        put(all_ones, width);
        rest -= all_ones;
    }
}

}  // namespace norvak
