// What the match finder tells the parse at each position: for each distance class, the
// furthest match end of that class or a cheaper one. Exact: the parse offers copies only up
// to these ends, so an end that falls short loses the optimum.
#pragma once

#include <array>
#include <cstdint>

#include "codec/compiler.h"
#include "codec/pack/token_cost.h"

namespace norvak::pack {
namespace {

// For each class c, the furthest end of a match at the current position whose distance is in
// class c or a cheaper one, and that distance. Ends below position + 2 are stale.
// Carried from node to node: a field added here is compared in same_reach.
struct Reach {
    std::array<Position, kDistanceClassCount> end{};
    std::array<std::uint16_t, kDistanceClassCount> distance{};
    std::uint32_t changes = 1;  // updates that moved an end at this position (position 0 counts as moved)
};

// Whether two reaches serve the same copies from `node` on: the same ends still live there,
// with their distances, and the same count of ends moved at the last position (it tells the
// parse whether the position repeats the one before). A stale end serves nothing.
inline bool same_reach(const Reach& a, const Reach& b, Position node) {
    const auto& [end, distance, changes] = a;
    for (unsigned cls = 0; cls < kDistanceClassCount; ++cls) {
        const bool live = end[cls] >= node + kMinCopyLength;
        if (live != (b.end[cls] >= node + kMinCopyLength)) return false;
        if (live && (end[cls] != b.end[cls] || distance[cls] != b.distance[cls])) return false;
    }
    return changes == b.changes;
}

inline void extend_reach(Reach& reach, unsigned cls, Position end, unsigned distance) {
    if (cls >= kDistanceClassCount || end <= reach.end[cls]) return;
    ++reach.changes;
    for (; cls < kDistanceClassCount && end > reach.end[cls]; ++cls) {
        reach.end[cls] = end;
        reach.distance[cls] = static_cast<std::uint16_t>(distance);
    }
}

// The reach at p, where checked: ends do not fall from a class to a dearer one, and each
// live end is a real match of its distance, of that class or a cheaper one.
inline void check_reach([[maybe_unused]] const Reach& reach, [[maybe_unused]] const std::uint8_t* content,
                        [[maybe_unused]] Position p) {
#if NORVAK_CHECK_INVARIANTS
    for (unsigned cls = 0; cls < kDistanceClassCount; ++cls) {
        NORVAK_INVARIANT(cls == 0 || reach.end[cls] >= reach.end[cls - 1]);
        if (reach.end[cls] < p + kMinCopyLength) continue;
        const unsigned distance = reach.distance[cls];
        NORVAK_INVARIANT(distance >= 1 && distance <= p && distance_class(distance) <= cls);
        NORVAK_INVARIANT(content[reach.end[cls] - 1] == content[reach.end[cls] - 1 - distance]);
        NORVAK_INVARIANT(content[p] == content[p - distance]);
    }
#endif
}

}  // namespace
}  // namespace norvak::pack
