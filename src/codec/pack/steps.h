// The result of the parse: for every node (content position 1..n) the last step of the
// cheapest way there, and that way's total bits. Exact: the path traced back through the
// steps is the smallest stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "codec/pack/token_cost.h"
#include "codec/packed_stream.h"

namespace norvak::pack {
namespace {

// How each node is reached: 0 for a literal, else (length << 9) | (distance - 1) for copies of
// up to 65535 bytes; a longer copy is kLongCopy | the number of its source and distance among
// `long_sources`, where the nodes deep in a long run, reached from one source, share an entry.
inline constexpr unsigned kStepDistanceBits = 9;
inline constexpr std::uint32_t kLongCopy = std::uint32_t{1} << 31;
inline constexpr Position kMaxPackedStepLength = 0xffff;

inline std::uint32_t pack_step(Position length, unsigned distance) { return (length << kStepDistanceBits) | (distance - 1u); }

inline Position step_length(std::uint32_t step) { return step >> kStepDistanceBits; }
inline unsigned step_distance(std::uint32_t step) { return (step & ((1u << kStepDistanceBits) - 1)) + 1; }

struct LongSource {
    Position at;
    std::uint16_t distance;
};

// The steps are written once per node, front to back, which for a big content is mostly page
// faults: the caller's PackMemory may back them with large pages.
struct StepsRelease {
    PackMemory memory;
    std::size_t bytes;
    void operator()(std::uint32_t* steps) const noexcept { memory.release(steps, bytes); }
};
using Steps = std::unique_ptr<std::uint32_t[], StepsRelease>;

inline Steps allocate_steps(std::size_t count, const PackMemory& memory) {
    const std::size_t bytes = count * sizeof(std::uint32_t);
    return Steps(static_cast<std::uint32_t*>(memory.allocate(bytes)), StepsRelease{memory, bytes});
}

struct Parse {
    Steps steps;  // per node 1..n; [0] is spare
    std::vector<LongSource> long_sources;
    std::uint64_t bits = 0;
};

}  // namespace
}  // namespace norvak::pack
