// The steps the expander's two unchecked loops share, the general one (stream_expander.cpp)
// and the short-token one (short_tokens.cpp): where a run of tokens stands, copies that may
// write past their end, and a length code's shape by one look-up.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/byte_order.h"
#include "codec/compiler.h"
#include "codec/length_code.h"

namespace norvak {

// Where a run of tokens stands: the next token's byte and bit, the next output byte.
struct Cursor {
    const std::uint8_t* in;
    unsigned shift;
    std::uint8_t* out;
};

// ---------------------------------------------------------------------------------------
// Copies. A distance of 8 or more is copied in 8-byte words, each reading only bytes the
// earlier ones wrote. Below 8 the run is periodic: its last `distance` bytes repeated fill
// a register, which then rotates on by 8 mod distance bytes for each following word, so
// no store has to be read back.

inline void copy8(std::uint8_t* dst, const std::uint8_t* src) {
    std::uint64_t v;
    std::memcpy(&v, src, sizeof v);
    std::memcpy(dst, &v, sizeof v);
}

// Multipliers that repeat a value of d bytes across 8 bytes (the products' carries fall off).
inline constexpr std::array<std::uint64_t, 8> kRepeatEvery{{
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
inline constexpr std::array<std::uint8_t, 8> kRotateRight{{0, 0, 0, 16, 0, 24, 16, 8}};
inline constexpr std::array<std::uint8_t, 8> kRotateLeft{{0, 8, 16, 8, 32, 16, 32, 48}};

struct Period {
    std::uint64_t word;  // the next 8 bytes of the run
    unsigned right;
    unsigned left;
};

// Needs 8 bytes of output before dst and a distance of 1 to 7.
inline Period period_of(const std::uint8_t* dst, std::size_t distance) {
    const std::uint64_t last = load_le64(dst - 8) >> (8 * (8 - distance));
    return {last * kRepeatEvery[distance], kRotateRight[distance], kRotateLeft[distance]};
}

inline void rotate(Period& period) { period.word = (period.word >> period.right) | (period.word << period.left); }

// copy_with_overrun's room: it writes the first kCopyOverrunBytes whatever the length, then
// steps of kCopyStepBytes (or of 8 for a period) while the copy is not complete, so it needs
// max(kCopyOverrunBytes, length + kCopyStepBytes) bytes from dst on.
inline constexpr std::size_t kCopyOverrunBytes = 4 * sizeof(std::uint64_t);
// It reads the 8 bytes before dst for a period (period_of).
inline constexpr std::size_t kCopyHistoryBytes = sizeof(std::uint64_t);
inline constexpr std::size_t kCopyStepBytes = 2 * sizeof(std::uint64_t);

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

// ---------------------------------------------------------------------------------------
// The shape of a length code by the run of ones it starts with, in one look-up: the group
// and then each field's place would be a chain of dependent steps on every copy.

struct LengthCodeShape {
    std::uint64_t before_last_field;
    std::uint32_t last_field_mask;
    std::uint8_t last_field_start;
    std::uint8_t code_bits;
};
inline constexpr std::array<LengthCodeShape, 65> kLengthCodeShapes = [] {
    std::array<LengthCodeShape, 65> shapes{};
    for (unsigned run = 0; run <= 64; ++run) {
        const unsigned k = kLengthGroupByOnesRun[run];
        shapes[run] = {length_before_last_field(k), kLengthFieldMasks[std::min(k + 2, kMaxLengthFieldBits)],
                       static_cast<std::uint8_t>(length_field_start(k)),
                       static_cast<std::uint8_t>(length_field_start(k + 1))};
    }
    return shapes;
}();

}  // namespace norvak
