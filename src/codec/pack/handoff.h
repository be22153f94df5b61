// Handing a run over to one that began further on. A run begun mid-content at m, with costs
// counted from 0 there and a match finder that caught up from some way before m, makes other
// choices than the run from the start at first. But every choice of the run compares costs
// with costs and nothing else, so where the two carry the same state into a node, costs
// shifted by one constant, they make the same choices from there on: the later run's steps
// are the ones the run from the start would write. Exact: everything carried from node to
// node is compared (the offers ahead, the chains, the live match ends, the last long
// source), except what only caches facts of the content or makes the run fast:
//  - the match finder's tables, whose answers are the content's once they cover a window
//    and a run of one byte's catching up (so a run begins at least kMinWarmUp before m);
//  - the byte runs' measured matches, which are exact however they were found;
//  - each chain's first[] beyond where it is clamped: a start for a walk that finds the
//    same source from any earlier start.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "codec/pack/parse.h"

namespace norvak::pack {
namespace {

// Long enough for a warmed-up match finder to answer as the one from the start: its hash
// chains then hold the whole window and what it learnt of a run of one byte it began inside
// has left the window.
inline constexpr Position kMinWarmUp = 4 * kMaxDistance;

// The last long copy's source a run has listed, where the next nodes may share it: a copy
// from it again can come only from a source still in a chain, or a far offer kept from one.
struct LastLongSource {
    Position at = kNoPosition;
    std::uint16_t distance = 0;
    bool operator==(const LastLongSource&) const = default;
};

template <typename Cost>
LastLongSource live_long_source(const std::vector<LongSource>& long_sources, const Chains<Cost>& chains) {
    if (long_sources.empty()) return {};
    const LastLongSource last{long_sources.back().at, long_sources.back().distance};
    auto is_last = [&](Position at, std::uint16_t distance) { return at == last.at && distance == last.distance; };
    if (is_last(chains.far.at, chains.far.distance)) return last;
    for (const SourceChain<Cost>& chain : chains.chain) {
        if (chain.far_at != kNoPosition && is_last(chain.far_at, chain.far_distance)) return last;
        for (std::uint32_t i = chain.front; i != chain.back; ++i)
            if (is_last(chain.ring[i & chain.mask].at, chain.ring[i & chain.mask].distance)) return last;
    }
    return {};
}

// What a run carries into `node` (before position `node` is taken).
template <typename Cost>
struct Snapshot {
    Position node;
    Reach reach;
    Position idle_until;
    Frontier<Cost> frontier;
    LastLongSource long_source;
};

template <typename Cost>
Snapshot<Cost> take_snapshot(Position node, const Finder& finder, const Frontier<Cost>& frontier,
                             const std::vector<LongSource>& long_sources) {
    return {node, finder.reach, finder.idle_until, frontier, live_long_source(long_sources, frontier.chains)};
}

// Costs compared across two runs: the second's plus a shift equal the first's. Maxima stand
// for "none" in both.
template <typename Cost>
struct Shift {
    std::int64_t by;
    bool same(Cost a, Cost b) const {
        constexpr Cost kNone = std::numeric_limits<Cost>::max();
        if (a == kNone || b == kNone) return a == b;
        return static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b) == by;
    }
};

// The match ends that can still serve a copy from `node` on.
inline bool same_reach(const Reach& a, const Reach& b, Position node) {
    for (unsigned cls = 0; cls < kDistanceClassCount; ++cls) {
        const bool live = a.end[cls] >= node + kMinCopyLength;
        if (live != (b.end[cls] >= node + kMinCopyLength)) return false;
        if (live && (a.end[cls] != b.end[cls] || a.distance[cls] != b.distance[cls])) return false;
    }
    return a.changes == b.changes;
}

template <typename Cost>
bool same_source(const Source<Cost>& a, const Source<Cost>& b, Shift<Cost> shift) {
    return a.at == b.at && a.end == b.end && a.distance == b.distance && shift.same(a.cost, b.cost);
}

// first[g] as a walk uses it: at least the front, at most the back.
template <typename Cost>
std::uint32_t first_from_front(const SourceChain<Cost>& chain, unsigned g) {
    return std::min(std::max(chain.first[g], chain.front), chain.back) - chain.front;
}

template <typename Cost>
bool same_chain(const SourceChain<Cost>& a, const SourceChain<Cost>& b, Shift<Cost> shift) {
    const std::uint32_t size = a.back - a.front;
    if (size != b.back - b.front || a.groups_in_use != b.groups_in_use) return false;
    for (std::uint32_t i = 0; i < size; ++i) {
        const auto& sa = a.ring[(a.front + i) & a.mask];
        const auto& sb = b.ring[(b.front + i) & b.mask];
        if (!same_source(sa, sb, shift)) return false;
    }
    for (unsigned g = kChainGroup; g < a.groups_in_use; ++g)
        if (first_from_front(a, g) != first_from_front(b, g)) return false;
    if (a.far_valid_until != b.far_valid_until || a.far_at != b.far_at) return false;
    return a.far_at == kNoPosition || (a.far_distance == b.far_distance && shift.same(a.far_total, b.far_total));
}

template <typename Cost>
bool same_chains(const Chains<Cost>& a, const Chains<Cost>& b, Shift<Cost> shift) {
    if (a.live_classes != b.live_classes || a.waiting.classes != b.waiting.classes) return false;
    for (unsigned cls = 0; cls < kDistanceClassCount; ++cls)
        if (!same_chain(a.chain[cls], b.chain[cls], shift)) return false;
    for (unsigned slot = 0; slot < a.waiting.classes.size(); ++slot)
        for (unsigned waiting = a.waiting.classes[slot]; waiting != 0; waiting &= waiting - 1) {
            const auto cls = static_cast<unsigned>(std::countr_zero(waiting));
            if (!same_source(a.waiting.sources[slot][cls], b.waiting.sources[slot][cls], shift)) return false;
        }
    const BestFarOffer<Cost>& fa = a.far;
    const BestFarOffer<Cost>& fb = b.far;
    return shift.same(fa.total, fb.total) && fa.at == fb.at && fa.distance == fb.distance &&
           fa.valid_until == fb.valid_until && (fa.long_step == 0) == (fb.long_step == 0);
}

inline bool same_arrivals(const ShortArrivals<std::uint32_t>& a, const ShortArrivals<std::uint32_t>& b,
                          Shift<std::uint32_t> shift) {
    for (unsigned slot = 0; slot <= kShortCopyMask; ++slot) {
        const std::uint64_t pa = a.packed[slot];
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
    for (unsigned slot = 0; slot <= kShortCopyMask; ++slot) {
        if (!shift.same(a.total[slot], b.total[slot])) return false;
        if (a.total[slot] != std::numeric_limits<std::uint64_t>::max() && a.step[slot] != b.step[slot]) return false;
    }
    return true;
}

// Whether the run in (finder, frontier, long_sources) at `later.node` carries the same state
// as `later`, the later run's: if so, the shift from the later run's costs to this one's.
template <typename Cost>
std::optional<std::int64_t> same_course(const Finder& finder, const Frontier<Cost>& frontier,
                                        const std::vector<LongSource>& long_sources, const Snapshot<Cost>& later) {
    const Position node = later.node;
    if (!same_reach(finder.reach, later.reach, node)) return std::nullopt;
    if (std::max(finder.idle_until, node) != std::max(later.idle_until, node)) return std::nullopt;
    if (live_long_source(long_sources, frontier.chains) != later.long_source) return std::nullopt;
    const Shift<Cost> shift{static_cast<std::int64_t>(frontier.cost) - static_cast<std::int64_t>(later.frontier.cost)};
    if (!shift.same(frontier.previous_cost, later.frontier.previous_cost)) return std::nullopt;
    if (!same_arrivals(frontier.arrivals, later.frontier.arrivals, shift)) return std::nullopt;
    if (!same_chains(frontier.chains, later.frontier.chains, shift)) return std::nullopt;
    return shift.by;
}

}  // namespace
}  // namespace norvak::pack
