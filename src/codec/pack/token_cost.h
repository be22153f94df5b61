// The cost model: the bits of each token, which the parse adds up. Exact: the stream the
// packer writes has exactly these bits.
//
// The headers in this folder are the pieces of one translation unit, packer.cpp (and of the
// tests that check them one by one): internal linkage keeps the compiler inlining them as
// it does within one file, which the per-byte loops need.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

#include "codec/length_code.h"
#include "codec/packed_stream.h"

namespace norvak::pack {
namespace {

using Position = std::uint32_t;  // content offsets: the content is under 2^31 bytes
inline constexpr Position kNoPosition = std::numeric_limits<Position>::max();

inline unsigned distance_class(unsigned distance) { return static_cast<unsigned>(std::bit_width(distance + 1)) - 2; }

inline constexpr unsigned copy_token_bits(unsigned cls, unsigned group) {
    return kFlagBits + kDistanceClassBits + kDistanceClasses[cls].field_bits + kLengthGroups[group].code_bits;
}

}  // namespace
}  // namespace norvak::pack
