// Content sizes and the size of their literal-only streams, 9 bits a byte in whole words after
// the header: one table for the codec's sizing and the C API's.
#pragma once

#include <cstdint>
#include <vector>

namespace norvak::test {

struct LiteralSize {
    std::uint64_t content;
    std::uint64_t stream;
};

inline std::vector<LiteralSize> literal_sizes() {
    return {
        {0, 4},                     // the header alone
        {3, 8},                     // one word
        {32, 40},                   // ends exactly on a word boundary
        {33, 44},                   // one bit into the next word
        {0x7fffffff, 2415919108u},  // the largest: 603979776 words
    };
}

}  // namespace norvak::test
