// One segment's own sweep and the handoff into it (segments.h), shared by the parse on threads
// and by workers that share no memory (workers.h): both hand over at the same node with the
// same shift, so their steps are one parse's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "codec/pack/handoff.h"
#include "codec/pack/parse.h"
#include "codec/pack/segments.h"
#include "codec/pack/side_by_side.h"

namespace norvak::pack {
namespace {

template <typename Cost>
struct alignas(kCacheLine) Segment {
    Position start = 0;
    Position end = 0;
    std::vector<Snapshot<Cost>> snapshots;  // nodes rising, all in (start, end)
    // Its sweep's state at `end`, and its long copies' sources.
    std::unique_ptr<Finder> finder = std::make_unique<Finder>();
    std::unique_ptr<Frontier<Cost>> frontier = std::make_unique<Frontier<Cost>>();
    std::vector<LongSource> long_sources;
    std::exception_ptr failure;
    bool begun = false;
    Position reached = 0;  // the node its sweep has reached, once begun
};

// The first position a segment's sweep reads: its match finder catches up from there.
inline Position warm_up_start(Position start, const SegmentPlan& plan) {
    const Position warm_up = std::max(plan.warm_up, kMinWarmUp);
    return start > warm_up ? start - warm_up : 0;
}

// Parses one segment into `steps` on to node `until` (at most its end), on from where the last
// call stopped: in pieces or in one go, its nodes start + 1 .. until and its snapshots alike.
template <typename Cost>
void parse_segment(std::span<const std::uint8_t> content, const SegmentPlan& plan, Segment<Cost>& segment, Step* steps,
                   Position until) {
    if (!segment.begun) {
        advance_finder(*segment.finder, content, warm_up_start(segment.start, plan), segment.start);
        // Its first position is the first of the sweep, as position 0 is: it repeats nothing.
        segment.finder->reach.changes = 1;
        segment.reached = segment.start;
        segment.begun = true;
    }
    const StepsOut out{steps, segment.long_sources};
    until = std::min(until, segment.end);
    while (segment.reached < until) {
        // Snapshots at start + first_snapshot, twice as far, and so on; the first segment is the
        // sweep from the start itself: nothing to hand over to it.
        const std::uint64_t gap = std::uint64_t{plan.first_snapshot} << segment.snapshots.size();
        const bool snapshot_ahead = segment.start != 0 && gap < segment.end - segment.start;
        const Position snapshot_at = snapshot_ahead ? segment.start + static_cast<Position>(gap) : segment.end;
        const Position to = std::min(until, snapshot_at);
        sweep_nodes(content, *segment.finder, *segment.frontier, segment.reached, to, out);
        segment.reached = to;
        if (snapshot_ahead && to == snapshot_at)
            segment.snapshots.push_back(take_snapshot(to, *segment.finder, *segment.frontier, segment.long_sources));
    }
}

template <typename Cost>
void parse_segment(std::span<const std::uint8_t> content, const SegmentPlan& plan, Segment<Cost>& segment,
                   Step* steps) {
    parse_segment(content, plan, segment, steps, segment.end);
}

// Where the sweep from the start met a later segment's sweep: the node, and the shift from the
// later sweep's costs to its own.
struct Handoff {
    Position node;
    std::int64_t shift;
};

// The sweep from the start, in (finder, frontier) at `start`, goes on to each of a later
// segment's snapshots in turn until it carries the same state: the handoff. Without one it
// has parsed the whole segment, to `end`.
template <typename Cost>
std::optional<Handoff> sweep_to_handoff(std::span<const std::uint8_t> content, Finder& finder, Frontier<Cost>& frontier,
                                        Position start, Position end, const std::vector<Snapshot<Cost>>& snapshots,
                                        StepsOut out) {
    Position p = start;
    for (const Snapshot<Cost>& snapshot : snapshots) {
        sweep_nodes(content, finder, frontier, p, snapshot.node, out);
        p = snapshot.node;
        if (const std::optional<std::int64_t> by = same_course(finder, frontier, out.long_sources, snapshot))
            return Handoff{p, *by};
    }
    sweep_nodes(content, finder, frontier, p, end, out);
    return std::nullopt;
}

// The later segment's long copies' sources from the handoff on; those before match the last
// entry of the sweep from the start.
inline void take_sources_after(std::vector<LongSource>& into, const std::vector<LongSource>& from, Position node) {
    for (const LongSource& source : from)
        if (source.first_node > node) into.push_back(source);
}

}  // namespace
}  // namespace norvak::pack
