// Handing a sweep over to one that began further on. A sweep begun mid-content at m, with costs
// counted from 0 there and a match finder that caught up from some way before m, makes other
// choices than the sweep from the start at first. But every choice of the sweep compares costs
// with costs and nothing else, so where the two carry the same state into a node, costs
// shifted by one constant, they make the same choices from there on: the later sweep's steps
// are the ones the sweep from the start would write. Exact: everything carried from node to
// node is compared (the offers ahead, the chains, the live match ends, the last long
// source), each struct by the comparison beside it (cost_shift.h), except what only caches
// facts of the content or makes the sweep fast:
//  - the match finder's tables, whose answers are the content's once they cover a window
//    and a run of one byte's catching up (so a sweep begins at least kMinWarmUp before m);
//  - the byte runs' measured matches, which are exact however they were found;
//  - each chain's first[] beyond where it is clamped: a start for a walk that finds the
//    same source from any earlier start.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "codec/pack/parse.h"

namespace norvak::pack {
namespace {

// Long enough for a warmed-up match finder to answer as the one from the start: its hash
// chains then hold the whole window and what it learnt of a run of one byte it began inside
// has left the window.
inline constexpr Position kMinWarmUp = 4 * kMaxDistance;

// The last long copy's source a sweep has listed, where the next nodes may share it: a copy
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

// What a sweep carries into `node` (before position `node` is taken).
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

// Whether the sweep in (finder, frontier, long_sources) at `later.node` carries the same state
// as `later`, the later sweep's: if so, the shift from the later sweep's costs to this one's.
template <typename Cost>
std::optional<std::int64_t> same_course(const Finder& finder, const Frontier<Cost>& frontier,
                                        const std::vector<LongSource>& long_sources, const Snapshot<Cost>& later) {
    const auto& [node, reach, idle_until, later_frontier, long_source] = later;
    if (!same_finder(finder, reach, idle_until, node)) return std::nullopt;
    if (live_long_source(long_sources, frontier.chains) != long_source) return std::nullopt;
    return same_frontier(frontier, later_frontier);
}

}  // namespace
}  // namespace norvak::pack
