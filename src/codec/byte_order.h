// Little-endian loads and stores of the packed stream's words, as single unaligned
// accesses where the machine is little-endian (every target we ship for).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace norvak {

// Reads 8 bytes in little-endian order, so the bytes 01 02 03 04 05 06 07 08 give
// 0x0807060504030201 on any machine; a little-endian one needs only the memcpy.
inline std::uint64_t load_le64(const std::uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        std::uint64_t v = 0;
        for (unsigned i = 0; i < 8; ++i) v |= std::uint64_t{p[i]} << (8 * i);
        return v;
    }
}

// The inverse of load_le64: byte i receives bits 8i to 8i+7.
inline void store_le64(std::uint8_t* p, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
    } else {
        for (unsigned i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

inline std::uint16_t load_le16(const std::uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    }
}

// Widening each byte to 32 bits before the shift keeps p[3] << 24 out of int's sign bit when p[3]
// is 0x80 or more.
inline std::uint32_t load_le32(const std::uint8_t* p) {
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// Writes only the low 32 bits of v; put_bits passes its whole 64-bit pending word and keeps the
// higher bits for the next word.
inline void store_le32(std::uint8_t* p, std::uint64_t v) {
    for (unsigned i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace norvak
