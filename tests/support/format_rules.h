// The stream format's distance classes and length code, written plainly and once for the
// tests' own writers and judges (the stream builder, the sample save, the exhaustive optimum),
// apart from the codec's tables.
#pragma once

#include <cstdint>

namespace norvak::test {

// Class c holds the distances whose offset (distance - 1) lies in base(c) .. base(c) + 2^(c+1) - 1.
inline unsigned class_base(unsigned cls) { return (2u << cls) - 2; }

inline unsigned class_of_distance(unsigned distance) {
    unsigned cls = 0;
    while (distance - 1 > class_base(cls) + (2u << cls) - 1) ++cls;
    return cls;
}

// Calls field(value, width) for each field of the length code of `length` (>= 2): all-ones
// fields of widths 2, 3, ... while the rest reaches them, then the rest.
template <typename Field>
void for_each_length_field(std::uint64_t length, Field&& field) {
    std::uint64_t rest = length - 2;
    for (unsigned width = 2;; ++width) {
        const std::uint64_t ones = (std::uint64_t{1} << width) - 1;
        if (rest < ones) return field(rest, width);
        field(ones, width);
        rest -= ones;
    }
}

inline unsigned length_code_bits(std::uint64_t length) {
    unsigned bits = 0;
    for_each_length_field(length, [&bits](std::uint64_t, unsigned width) { bits += width; });
    return bits;
}

}  // namespace norvak::test
