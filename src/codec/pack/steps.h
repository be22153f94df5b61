// The result of the parse: for every node (content position 1..n) the last step of the
// cheapest way there, and that way's total bits. Exact: the path traced back through the
// steps is the smallest stream.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "codec/pack/token_cost.h"
#include "codec/packed_stream.h"

namespace norvak::pack {
namespace {

// How each node is reached, in 24 bits: 0 for a literal, (length << 9) | (distance - 1) for a
// copy of up to 32767 bytes, and kLongCopy for a longer one: its source is the last entry of
// `long_sources` that the parse added at or before the node (the nodes deep in a long run,
// reached from one source, share an entry).
inline constexpr unsigned kStepDistanceBits = 9;
inline constexpr unsigned kStepBytes = 3;
inline constexpr std::uint32_t kStepMask = (std::uint32_t{1} << (8 * kStepBytes)) - 1;
inline constexpr std::uint32_t kLongCopy = 1;  // length 0, which no copy has
inline constexpr Position kMaxPackedStepLength = kStepMask >> kStepDistanceBits;

inline std::uint32_t pack_step(Position length, unsigned distance) { return (length << kStepDistanceBits) | (distance - 1u); }

inline Position step_length(std::uint32_t step) { return step >> kStepDistanceBits; }
inline unsigned step_distance(std::uint32_t step) { return (step & ((1u << kStepDistanceBits) - 1)) + 1; }

struct LongSource {
    Position first_node;  // the first node whose step is this entry
    Position at;
    std::uint16_t distance;
};

// The steps are written once per node, front to back, which for a big content is mostly page
// faults: the caller's PackMemory may back them with large pages. Three bytes a node keep the
// table at three times the content; one spare byte at the end lets every step be read and
// written as a whole word.
struct StepsRelease {
    PackMemory memory;
    std::size_t bytes;
    void operator()(std::uint8_t* steps) const noexcept { memory.release(steps, bytes); }
};
using Steps = std::unique_ptr<std::uint8_t[], StepsRelease>;

inline Steps allocate_steps(std::size_t count, const PackMemory& memory) {
    const std::size_t bytes = count * kStepBytes + 1;
    return Steps(static_cast<std::uint8_t*>(memory.allocate(bytes)), StepsRelease{memory, bytes});
}

inline std::uint32_t read_step(const std::uint8_t* steps, std::size_t node) {
    const std::uint8_t* at = steps + node * kStepBytes;
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t word;
        std::memcpy(&word, at, sizeof word);
        return word & kStepMask;
    }
    return at[0] | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16);
}

// Writes a node's step; the byte after it, the next node's first, is overwritten too, so the
// steps must be written in rising order.
inline void write_step(std::uint8_t* steps, std::size_t node, std::uint32_t step);

inline void write_step_rising(std::uint8_t* steps, std::size_t node, std::uint32_t step) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(steps + node * kStepBytes, &step, sizeof step);
    } else {
        write_step(steps, node, step);
    }
}

// Writes a node's step and nothing else, in any order.
inline void write_step(std::uint8_t* steps, std::size_t node, std::uint32_t step) {
    std::uint8_t* at = steps + node * kStepBytes;
    for (unsigned i = 0; i < kStepBytes; ++i) at[i] = static_cast<std::uint8_t>(step >> (8 * i));
}

struct Parse {
    Steps steps;  // per node 1..n; [0] is spare
    std::vector<LongSource> long_sources;
    std::uint64_t bits = 0;
};

}  // namespace
}  // namespace norvak::pack
