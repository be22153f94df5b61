// Streams by their size header, in every mode, and the content size each announces: one table
// for the codec's reading of the header and the C API's.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace norvak::test {

struct SizeHeaderCase {
    std::vector<std::uint8_t> stream;
    std::optional<std::uint64_t> content_size;  // none: no whole header
};

inline std::vector<SizeHeaderCase> size_header_cases() {
    return {
        {{}, std::nullopt},
        {{0x05, 0x00, 0x00}, std::nullopt},
        {{0x03, 0x00, 0x00, 0x00}, 3},
        {{0x00, 0x00, 0x00, 0x00, 0x99}, 0},  // bytes after the header do not count
        {{0x2a, 0x01, 0x00, 0x00}, 0x12a},
        {{0xfb, 0xff, 0xff, 0xff}, 5},                       // stored
        {{0x00, 0x00, 0x00, 0x80}, std::uint64_t{1} << 31},  // stored, at its largest
        {{0xff, 0xff, 0xff, 0x7f}, 0x7fffffff},
    };
}

}  // namespace norvak::test
