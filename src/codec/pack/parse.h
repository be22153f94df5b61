// The shortest-path sweep: every content position 0..n is a node; a literal is an edge of 9
// bits to the next node, a copy of distance d and length L an edge of
// copy_token_bits(class(d), group(L)) bits to the node L ahead. Nodes are taken in order, so
// when the sweep reaches a node every way into it has been offered: the copies of up to 26
// bytes as arrivals (arrivals.h), the longer ones by the source chains (source_chains.h).
// Exact; which parts only make it fast says each part's file. Three facts keep the sweep
// both exact and fast:
//  - For each distance class only the furthest match end reached by that class or a cheaper
//    one matters, and that end never moves backwards from one position to the next (a match
//    of distance d at p that runs on is a match of distance d at p + 1 too): the match finder
//    keeps eight ends and only looks at matches that start at p (match_finder.h, reach.h).
//  - Every length of a length group costs the same bits, so among the sources of one class
//    that reach a node the cheapest copy of each group comes from the group's oldest source
//    once the dearer older ones are dropped: one chain of sources per class gives the copies
//    of 27 bytes and more, the shorter ones are offered to the next nodes directly
//    (source_chains.h, arrivals.h).
//  - Where a position has the same match ends as the one before and costs no less, its
//    copies are no better than those a byte longer from there, except across a group edge
//    (arrivals.h: relax_group_ends).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "codec/pack/arrivals.h"
#include "codec/pack/cost_shift.h"
#include "codec/pack/match_finder.h"
#include "codec/pack/reach.h"
#include "codec/pack/side_by_side.h"
#include "codec/pack/source_chains.h"
#include "codec/pack/steps.h"
#include "codec/pack/token_cost.h"
#include "codec/packed_stream.h"

namespace norvak::pack {
namespace {

// Offers the copies from p, reached for `cost`, to the nodes ahead.
template <typename Cost>
NORVAK_ALWAYS_INLINE void offer_copies(const Reach& reach, KnownClasses& known, Position p, Cost cost,
                                       Cost previous_cost, ShortArrivals<Cost>& arrivals, Chains<Cost>& chains) {
    const Position furthest = reach.end[kDistanceClassCount - 1];
    if (furthest < p + kMinCopyLength) return;
    // Where p - 1 had the same match ends and cost no more, only each group's last length.
    const bool same_as_before = reach.changes == 0 && cost >= previous_cost;
    if (reach.end[0] == furthest) {
        relax_class_zero(reach, p, cost, same_as_before, arrivals);  // class 0 alone serves every length
    } else {
        const std::uint64_t classes = classes_at(known, reach, p);
        if (same_as_before) {
            relax_group_ends(reach, known, classes, p, cost, arrivals);
        } else {
            relax_short_copies(reach, known, classes, p, cost, arrivals);
        }
    }
    offer_long_copies(chains.waiting, reach, p, cost, previous_cost);
}

// Where the sweep writes how it reaches each node, and its list of long copies' sources.
struct StepsOut {
    Step* steps;
    std::vector<LongSource>& long_sources;
};

// The step of a copy too long for a step of its own into `node`: its source goes to
// `long_sources` unless it is the last entry there, which the nodes before it that the same
// source reached share.
inline std::uint32_t long_copy_step(std::vector<LongSource>& long_sources, Position node, Position at,
                                    std::uint16_t distance) {
    if (long_sources.empty() || long_sources.back().at != at || long_sources.back().distance != distance)
        long_sources.push_back({node, at, distance});
    return kLongCopy;
}

// The cheapest way into `node`, whose literal costs `literal_total`: its step goes to `out`,
// its total is returned.
template <typename Cost>
NORVAK_ALWAYS_INLINE Cost take_cheapest_way(Position node, Cost literal_total, ShortArrivals<Cost>& arrivals,
                                            Chains<Cost>& chains, StepsOut out) {
    Cost best = literal_total;
    std::uint32_t step = 0;
    take_arrival(arrivals, node & kShortCopyMask, best, step);
    const BestFarOffer<Cost>* far = far_offer(chains, node, best);
    if (far != nullptr && far->total < best) {
        best = far->total;
        const Position long_length = node - far->at;
        if (long_length <= kMaxPackedStepLength) {
            step = make_step(long_length, far->distance);
        } else {
            // Until the far offer changes, every node it reaches shares its entry.
            if (chains.far.long_step == 0)
                chains.far.long_step = long_copy_step(out.long_sources, node, far->at, far->distance);
            step = chains.far.long_step;
        }
    }
    out.steps[node] = static_cast<Step>(step);
    return best;
}

// The match finder's side of the sweep: it depends on the content alone. Compared in
// same_finder.
struct alignas(kCacheLine) Finder {
    MatchIndex index;
    Position idle_until = 0;  // it has nothing to do before this position
    Reach reach;
};

// Whether a finder carries into `node` what another left as (reach, idle_until): the same
// live match ends, and no work before the same position from `node` on. Its tables are left
// out: once they cover a window their answers are the content's (handoff.h).
inline bool same_finder(const Finder& a, const Reach& reach, Position idle_until, Position node) {
    const auto& [index, a_idle_until, a_reach] = a;
    static_cast<void>(index);
    return same_reach(a_reach, reach, node) && std::max(a_idle_until, node) == std::max(idle_until, node);
}

// The parse's side: the offers waiting for the nodes ahead and the cost of the last two
// nodes, counted from where the sweep began. Compared in same_frontier.
template <typename Cost>
struct alignas(kCacheLine) Frontier {
    ShortArrivals<Cost> arrivals;
    Chains<Cost> chains;
    Cost cost = 0;           // of reaching the next node's position p
    Cost previous_cost = 0;  // of reaching p - 1

    Frontier() { clear_arrivals(arrivals); }
};

// Whether two frontiers make the same choices from here on, their costs one shift apart: if
// so, the shift from b's costs to a's.
template <typename Cost>
std::optional<std::int64_t> same_frontier(const Frontier<Cost>& a, const Frontier<Cost>& b) {
    const auto& [arrivals, chains, cost, previous_cost] = a;
    const Shift<Cost> shift{static_cast<std::int64_t>(cost) - static_cast<std::int64_t>(b.cost)};
    if (!shift.same(previous_cost, b.previous_cost) || !same_arrivals(arrivals, b.arrivals, shift) ||
        !same_chains(chains, b.chains, shift))
        return std::nullopt;
    return shift.by;
}

// Runs the finder alone over positions [from, to): a sweep that begins mid-content first
// catches up on the matches there.
inline void advance_finder(Finder& finder, std::span<const std::uint8_t> content, Position from, Position to) {
    const auto n = static_cast<Position>(content.size());
    for (Position p = from; p < to; ++p) {
        if (p >= finder.idle_until)
            finder.idle_until = advance_match_finder(finder.index, content.data(), n, p, finder.reach);
        finder.reach.changes = 0;
    }
}

// Takes positions [from, to) in turn: the cheapest way into each node from + 1 .. to.
template <typename Cost>
void sweep_nodes(std::span<const std::uint8_t> content, Finder& finder, Frontier<Cost>& frontier, Position from,
                 Position to, StepsOut out) {
    const std::uint8_t* bytes = content.data();
    const auto n = static_cast<Position>(content.size());
    // Kept in locals, so that the compiler keeps them in registers across the loop and knows
    // that the steps written (16-bit, like the distances) do not change them.
    Position idle_until = finder.idle_until;
    Cost cost = frontier.cost;
    Cost previous_cost = frontier.previous_cost;
    Reach reach = finder.reach;
    ShortArrivals<Cost> arrivals = frontier.arrivals;
    KnownClasses known = unknown_classes(from);
    for (Position p = from; p < to; ++p) {
        if (p >= idle_until) idle_until = advance_match_finder(finder.index, bytes, n, p, reach);
        check_reach(reach, bytes, p);
        offer_copies(reach, known, p, cost, previous_cost, arrivals, frontier.chains);
        const Position node = p + 1;
        join_chains(frontier.chains, node, arrivals);
        const Cost best =
            take_cheapest_way(node, static_cast<Cost>(cost + kLiteralTokenBits), arrivals, frontier.chains, out);
        reach.changes = 0;
        previous_cost = cost;
        cost = best;
    }
    finder.reach = reach;
    frontier.arrivals = arrivals;
    finder.idle_until = idle_until;
    frontier.cost = cost;
    frontier.previous_cost = previous_cost;
}

// The cheapest way into every node, with Cost wide enough for the total bits, on one thread.
template <typename Cost>
Parse parse_content(std::span<const std::uint8_t> content, const PackMemory& memory) {
    const auto n = static_cast<Position>(content.size());
    Parse parse;
    parse.steps = allocate_steps(std::size_t{n} + 1, memory);
    auto finder = std::make_unique<Finder>();
    auto frontier = std::make_unique<Frontier<Cost>>();
    sweep_nodes(content, *finder, *frontier, 0, n, StepsOut{parse.steps.get(), parse.long_sources});
    parse.bits = frontier->cost;
    return parse;
}

}  // namespace
}  // namespace norvak::pack
