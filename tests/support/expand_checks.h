// Helpers for tests of expand_stream: run it inside a guarded buffer, and build expected
// content the slow, obvious way.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "codec/packed_stream.h"
#include "support/guarded_region.h"
#include "support/stream_builder.h"

namespace norvak::test {

inline constexpr std::uint8_t kGuardByte = 0xa5;
inline constexpr std::size_t kGuardBytes = 64;

struct Expanded {
    ExpandResult result;
    std::vector<std::uint8_t> output;  // the whole span handed to expand_stream
    bool guard_intact = true;          // nothing written past the span
};

// Expands into a span of `capacity` bytes followed by guard bytes that must stay untouched,
// then a guard page. The stream ends at a guard page too, so a read past its end faults
// with or without a sanitizer. The regions are reused: mapping pages per call is slow.
inline Expanded expand_guarded(std::span<const std::uint8_t> stream, std::size_t capacity) {
    thread_local GuardedRegion input_region;
    thread_local GuardedRegion output_region;
    const std::span<const std::uint8_t> input = input_region.place_copy(stream, GuardSide::after);
    const std::span<std::uint8_t> buffer = output_region.place(capacity + kGuardBytes, GuardSide::after);
    std::fill(buffer.begin(), buffer.end(), kGuardByte);
    Expanded expanded;
    expanded.result = expand_stream(input, buffer.first(capacity));
    expanded.guard_intact = std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(capacity), buffer.end(),
                                        [](std::uint8_t b) { return b == kGuardByte; });
    expanded.output.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(capacity));
    return expanded;
}

// Expands into a span of exactly the announced content size.
inline Expanded expand_exact(std::span<const std::uint8_t> stream) {
    const std::uint64_t size = announced_content_size(stream).value_or(0);
    return expand_guarded(stream, static_cast<std::size_t>(size));
}

// Appends `length` bytes, each a copy of the byte `distance` before it.
inline void append_copy(std::vector<std::uint8_t>& content, std::size_t distance, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) content.push_back(content[content.size() - distance]);
}

}  // namespace norvak::test
