// The cost model: the bits of each token, which the parse adds up. Exact: the stream the
// packer writes has exactly these bits.
//
// The per-byte code in this folder's headers keeps its functions in an unnamed namespace:
// internal linkage keeps the compiler inlining them as it does within one file, which the
// per-byte loops need. Types that cross from one .cpp to another (the parse's result, the
// path) are in the named namespace.
#pragma once

#include <bit>
#include <cstdint>

#include "codec/length_code.h"
#include "codec/pack/position.h"
#include "codec/packed_stream.h"

namespace norvak::pack {
namespace {

inline unsigned distance_class(unsigned distance) { return static_cast<unsigned>(std::bit_width(distance + 1)) - 2; }

inline constexpr unsigned copy_token_bits(unsigned cls, unsigned group) {
    return kFlagBits + kDistanceClassBits + kDistanceClasses[cls].field_bits + kLengthGroups[group].code_bits;
}

}  // namespace
}  // namespace norvak::pack
