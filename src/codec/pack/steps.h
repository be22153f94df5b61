// The result of the parse: for every node (content position 1..n) the last step of the
// cheapest way there, and that way's total bits. Exact: the path traced back through the
// steps is the smallest stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "codec/pack/token_cost.h"
#include "codec/packed_stream.h"

namespace norvak::pack {

// How each node is reached, in 16 bits: 0 for a literal, (length << 9) | (distance - 1) for a
// copy of up to 127 bytes, and kLongCopy for a longer one: its source is the last entry of
// `long_sources` that the parse added at or before the node (the nodes a far source reaches
// while it stays the cheapest share an entry).
inline constexpr unsigned kStepDistanceBits = 9;
using Step = std::uint16_t;
inline constexpr std::uint32_t kLongCopy = 1;  // length 0, which no copy has
inline constexpr Position kMaxPackedStepLength = std::numeric_limits<Step>::max() >> kStepDistanceBits;
static_assert(((kMaxPackedStepLength << kStepDistanceBits) | (kMaxDistance - 1)) <= std::numeric_limits<Step>::max());

struct LongSource {
    Position first_node;  // the first node whose step is this entry
    Position at;
    std::uint16_t distance;
};

// The steps are written once per node, front to back, which for a big content is mostly page
// faults: the caller's PackMemory may back them with large pages. Two bytes a node keep the
// table at twice the content.
struct StepsRelease {
    PackMemory memory;
    std::size_t bytes;
    void operator()(Step* steps) const noexcept { memory.release(steps, bytes); }
};
using Steps = std::unique_ptr<Step[], StepsRelease>;

struct Parse {
    Steps steps;  // per node 1..n; [0] is spare
    std::vector<LongSource> long_sources;
    std::uint64_t bits = 0;
};

namespace {

inline std::uint32_t make_step(Position length, unsigned distance) {
    return (length << kStepDistanceBits) | (distance - 1u);
}

inline Position step_length(std::uint32_t step) { return step >> kStepDistanceBits; }
inline unsigned step_distance(std::uint32_t step) { return (step & ((1u << kStepDistanceBits) - 1)) + 1; }

inline Steps allocate_steps(std::size_t count, const PackMemory& memory) {
    const std::size_t bytes = count * sizeof(Step);
    return Steps(static_cast<Step*>(memory.allocate(bytes)), StepsRelease{memory, bytes});
}

}  // namespace
}  // namespace norvak::pack
