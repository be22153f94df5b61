// Comparing the content with itself: the loads and the match length the match finder and
// the byte runs share. common_length is exact; comparing 8 bytes at a time only makes it fast.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "codec/pack/token_cost.h"

namespace norvak::pack {
namespace {

inline std::uint32_t load32(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline std::uint64_t load64(const std::uint8_t* at) {
    std::uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline bool in_window(Position p, Position q) { return q < p && p - q <= kMaxDistance; }

// The byte before q, or 256 at the start (a value no byte has).
inline unsigned byte_before(const std::uint8_t* content, Position q) { return q == 0 ? 256u : content[q - 1]; }

inline bool is_byte_run(std::uint32_t quad) { return quad == (quad & 0xffu) * 0x01010101u; }

// How many bytes from p on equal those from q on (q < p, overlap allowed), within the content.
inline Position common_length(const std::uint8_t* content, Position n, Position p, Position q) {
    const Position limit = n - p;
    Position length = 0;
    while (limit - length >= 8) {
        const std::uint64_t diff = load64(content + p + length) ^ load64(content + q + length);
        if (diff != 0) {
            const int zero_bits =
                std::endian::native == std::endian::little ? std::countr_zero(diff) : std::countl_zero(diff);
            return length + static_cast<Position>(zero_bits / 8);
        }
        length += 8;
    }
    while (length < limit && content[p + length] == content[q + length]) ++length;
    return length;
}

}  // namespace
}  // namespace norvak::pack
