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
};

// The first position a segment's sweep reads: its match finder catches up from there.
inline Position warm_up_start(Position start, const SegmentPlan& plan) {
    const Position warm_up = std::max(plan.warm_up, kMinWarmUp);
    return start > warm_up ? start - warm_up : 0;
}

// Parses one segment into `steps` (its nodes start + 1 .. end).
template <typename Cost>
void parse_segment(std::span<const std::uint8_t> content, const SegmentPlan& plan, Segment<Cost>& segment,
                   Step* steps) {
    advance_finder(*segment.finder, content, warm_up_start(segment.start, plan), segment.start);
    // Its first position is the first of the sweep, as position 0 is: it repeats nothing.
    segment.finder->reach.changes = 1;
    const StepsOut out{steps, segment.long_sources};
    Position p = segment.start;
    // The first segment is the sweep from the start itself: nothing to hand over to it.
    for (Position gap = plan.first_snapshot; segment.start != 0 && gap < segment.end - segment.start; gap *= 2) {
        const Position node = segment.start + gap;
        sweep_nodes(content, *segment.finder, *segment.frontier, p, node, out);
        segment.snapshots.push_back(take_snapshot(node, *segment.finder, *segment.frontier, segment.long_sources));
        p = node;
    }
    sweep_nodes(content, *segment.finder, *segment.frontier, p, segment.end, out);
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
