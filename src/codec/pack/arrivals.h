// The arrivals: the cheapest copy found so far into each of the next 16 nodes, which the
// shortest-path sweep takes from as it reaches each node. Exact: every copy of up to 26 bytes
// that can be the cheapest way into a node is offered here (the shorter ones from each
// position, those of 12 to 26 bytes when their source joins its chain, source_chains.h).
// Offering each length in the cheapest class that reaches it, and only the last length of
// each group where a position repeats the one before, only make it fast.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "codec/compiler.h"
#include "codec/pack/cost_shift.h"
#include "codec/pack/reach.h"
#include "codec/pack/steps.h"
#include "codec/pack/token_cost.h"

namespace norvak::pack {
namespace {

inline constexpr Position kShortestChainLength = 12;  // the first length of group 2
inline constexpr unsigned kChainGroup = 2;            // offered as the source joins
inline constexpr unsigned kFirstFarGroup = 3;         // remembered between changes
static_assert(kLengthGroups[kChainGroup].first == kShortestChainLength);

inline constexpr unsigned kShortCopyMask = 15;  // ring of arrivals for the next nodes
// A joining source reaches 14 nodes past the current one, which is taken right after.
static_assert(kLengthGroups[kChainGroup].last - kShortestChainLength < kShortCopyMask);

// The cheapest short copy found so far into each of the next nodes, as (total << 32) | step
// so that one unsigned minimum keeps the cheaper. 32-bit costs only; the 64-bit ones (for
// contents of more than 477 million bytes) keep the two apart.
// Carried from node to node: a field added here is compared in same_arrivals.
template <typename Cost>
struct ShortArrivals {
    std::array<Cost, kShortCopyMask + 1> total;
    std::array<std::uint32_t, kShortCopyMask + 1> step{};
};

template <>
struct ShortArrivals<std::uint32_t> {
    std::array<std::uint64_t, kShortCopyMask + 1> packed;
};

// Whether two sweeps offer the same short copies to the next nodes: the same totals, one shift
// apart, and where there is one, the same step.
inline bool same_arrivals(const ShortArrivals<std::uint32_t>& a, const ShortArrivals<std::uint32_t>& b,
                          Shift<std::uint32_t> shift) {
    const auto& [packed] = a;
    for (unsigned slot = 0; slot <= kShortCopyMask; ++slot) {
        const std::uint64_t pa = packed[slot];
        const std::uint64_t pb = b.packed[slot];
        if (!shift.same(static_cast<std::uint32_t>(pa >> 32), static_cast<std::uint32_t>(pb >> 32))) return false;
        if (pa != std::numeric_limits<std::uint64_t>::max() &&
            static_cast<std::uint32_t>(pa) != static_cast<std::uint32_t>(pb))
            return false;
    }
    return true;
}

inline bool same_arrivals(const ShortArrivals<std::uint64_t>& a, const ShortArrivals<std::uint64_t>& b,
                          Shift<std::uint64_t> shift) {
    const auto& [total, step] = a;
    for (unsigned slot = 0; slot <= kShortCopyMask; ++slot) {
        if (!shift.same(total[slot], b.total[slot])) return false;
        if (total[slot] != std::numeric_limits<std::uint64_t>::max() && step[slot] != b.step[slot]) return false;
    }
    return true;
}

inline void clear_arrivals(ShortArrivals<std::uint32_t>& arrivals) {
    arrivals.packed.fill(std::numeric_limits<std::uint64_t>::max());
}

inline void clear_arrivals(ShortArrivals<std::uint64_t>& arrivals) {
    arrivals.total.fill(std::numeric_limits<std::uint64_t>::max());
}

// Offers copies of lengths first..last (one length group) from p, all of one total.
inline void offer_arrivals(ShortArrivals<std::uint32_t>& arrivals, Position p, Position first, Position last,
                           std::uint32_t total, std::uint32_t distance_bits) {
    std::uint64_t packed = (std::uint64_t{total} << 32) | (first << kStepDistanceBits) | distance_bits;
    for (Position length = first; length <= last; ++length, packed += 1u << kStepDistanceBits) {
        std::uint64_t& slot = arrivals.packed[(p + length) & kShortCopyMask];
        slot = std::min(slot, packed);
    }
}

inline void offer_arrivals(ShortArrivals<std::uint64_t>& arrivals, Position p, Position first, Position last,
                           std::uint64_t total, std::uint32_t distance_bits) {
    for (Position length = first; length <= last; ++length) {
        const unsigned slot = (p + length) & kShortCopyMask;
        if (total < arrivals.total[slot]) {
            arrivals.total[slot] = total;
            arrivals.step[slot] = (length << kStepDistanceBits) | distance_bits;
        }
    }
}

// Takes the arrival into `slot`'s node if it beats `best`, and frees the slot.
inline void take_arrival(ShortArrivals<std::uint32_t>& arrivals, unsigned slot, std::uint32_t& best,
                         std::uint32_t& step) {
    const std::uint64_t packed = arrivals.packed[slot];
    arrivals.packed[slot] = std::numeric_limits<std::uint64_t>::max();
    if ((packed >> 32) < best) {
        best = static_cast<std::uint32_t>(packed >> 32);
        step = static_cast<std::uint32_t>(packed);
    }
}

inline void take_arrival(ShortArrivals<std::uint64_t>& arrivals, unsigned slot, std::uint64_t& best,
                         std::uint32_t& step) {
    if (arrivals.total[slot] < best) {
        best = arrivals.total[slot];
        step = arrivals.step[slot];
    }
    arrivals.total[slot] = std::numeric_limits<std::uint64_t>::max();
}

// Offers the copies of lengths first..last (at most 11) from p in class cls, at the cost of
// their groups.
template <typename Cost>
NORVAK_ALWAYS_INLINE void offer_short_copies(ShortArrivals<Cost>& arrivals, Position p, unsigned cls, Position first,
                                             Position last, Cost cost, std::uint32_t distance_bits) {
    constexpr auto kGroup0Last = static_cast<Position>(kLengthGroups[0].last);
    offer_arrivals(arrivals, p, first, std::min(last, kGroup0Last), cost + copy_token_bits(cls, 0), distance_bits);
    offer_arrivals(arrivals, p, std::max(first, kGroup0Last + 1), last, cost + copy_token_bits(cls, 1), distance_bits);
}

// Offers the last length of group g from p in class cls, if the match reaches it.
template <typename Cost>
NORVAK_ALWAYS_INLINE void offer_group_end(ShortArrivals<Cost>& arrivals, Position p, Position span, unsigned cls,
                                          unsigned g, Cost cost, std::uint32_t distance_bits) {
    const auto length = static_cast<Position>(kLengthGroups[g].last);
    if (span >= length) offer_arrivals(arrivals, p, length, length, cost + copy_token_bits(cls, g), distance_bits);
}

// Offers every copy of 2 to 11 bytes from p, each length in the cheapest class that reaches it.
template <typename Cost>
void relax_short_copies(const Reach& reach, Position p, Cost cost, ShortArrivals<Cost>& arrivals) {
    const Position furthest = reach.end[kDistanceClassCount - 1];
    const Position short_end = p + kShortestChainLength - 1;
    for (unsigned cls = 0, covered = p + 1; covered < furthest && covered < short_end; ++cls) {
        const Position end = reach.end[cls];
        if (end <= covered) continue;
        const Position first = std::max<Position>(covered + 1, p + kMinCopyLength) - p;
        const Position last = std::min<Position>(end, short_end) - p;
        offer_short_copies(arrivals, p, cls, first, last, cost, reach.distance[cls] - 1u);
        covered = end;
    }
}

// The same when p - 1 had the very same match ends and cost no more than p: then each node
// gets the same class from both, and a copy from p is no cheaper than the one a byte longer
// from p - 1 unless that one's length is in the next group. So only the last length of each
// group below the chain group (which a source offers as it joins) is offered; the others are
// matched by what p - 1 (or the first of these alike positions) has offered already.
template <typename Cost>
void relax_group_ends(const Reach& reach, Position p, Cost cost, ShortArrivals<Cost>& arrivals) {
    for (unsigned g = 0; g < kChainGroup; ++g) {
        const auto length = static_cast<Position>(kLengthGroups[g].last);
        for (unsigned cls = 0; cls < kDistanceClassCount; ++cls) {
            if (reach.end[cls] < p + length) continue;
            offer_group_end(arrivals, p, length, cls, g, cost, reach.distance[cls] - 1u);
            break;
        }
    }
}

// Both when distance class 0 alone serves every length (inside runs, mostly): the loops above
// with one class and no search.
template <typename Cost>
NORVAK_ALWAYS_INLINE void relax_class_zero(const Reach& reach, Position p, Cost cost, bool same_as_before,
                                           ShortArrivals<Cost>& arrivals) {
    const Position span = reach.end[0] - p;
    const std::uint32_t distance_bits = reach.distance[0] - 1u;
    if (same_as_before) {
        offer_group_end(arrivals, p, span, 0, 0, cost, distance_bits);
        offer_group_end(arrivals, p, span, 0, 1, cost, distance_bits);
    } else {
        offer_short_copies(arrivals, p, 0, kMinCopyLength, std::min(span, kShortestChainLength - 1), cost,
                           distance_bits);
    }
}

}  // namespace
}  // namespace norvak::pack
