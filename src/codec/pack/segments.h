// The parse on several threads. The content is cut into segments; each is parsed on its own,
// as if the content began there (its match finder catching up over a stretch before), and
// takes snapshots of its state at a few nodes. Then, on one thread, the sweep from the start
// goes on past each segment's start until it carries the same state as one of the
// segment's snapshots (handoff.h): from that node on the segment's own steps are the ones it
// would write, so it stops there and the segment's sweep, from its end, goes on instead.
// Exact: where no snapshot matches, the sweep from the start simply parses the whole segment
// again; the steps are the single-threaded parse's, byte for byte, with any number of
// segments.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/pack/position.h"
#include "codec/pack/steps.h"
#include "codec/packed_stream.h"

namespace norvak::pack {

// How the parse cuts the content: into up to `count` segments of about equal size (1: the
// plain sweep from the start), each beginning where no match runs on for `quiet` bytes (0:
// anywhere), warmed up over `warm_up` positions before it, with snapshots `first_snapshot`
// nodes past its start, twice as far, four times, and so on. The stream is
// then written in up to `count` stretches of the path of `stretch_steps` steps at least.
struct SegmentPlan {
    unsigned count = 1;
    std::uint32_t warm_up = 1 << 16;
    std::uint32_t first_snapshot = 64;
    std::uint32_t quiet = 1 << 12;
    std::uint32_t stretch_steps = 1 << 18;
};

// As many segments as threads, each of at least 1 MiB: a smaller one would spend a good
// share of its time warming up and handing over.
SegmentPlan plan_segments(std::uint64_t content_size, unsigned threads);

// Whether no match from p runs on for `quiet` bytes.
bool quiet_at(std::span<const std::uint8_t> content, Position p, Position quiet);

// Where the segments begin.
std::vector<Position> segment_starts(std::span<const std::uint8_t> content, const SegmentPlan& plan);

// The cheapest way into every node, as parse_content finds it, with the segments parsed on
// up to threads.count threads at once; Cost is std::uint32_t or std::uint64_t.
template <typename Cost>
Parse parse_in_segments(std::span<const std::uint8_t> content, const PackMemory& memory, const SegmentPlan& plan,
                        const PackThreads& threads);

extern template Parse parse_in_segments<std::uint32_t>(std::span<const std::uint8_t>, const PackMemory&,
                                                       const SegmentPlan&, const PackThreads&);
extern template Parse parse_in_segments<std::uint64_t>(std::span<const std::uint8_t>, const PackMemory&,
                                                       const SegmentPlan&, const PackThreads&);

}  // namespace norvak::pack
