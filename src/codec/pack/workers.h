// Pack on workers that share no memory (the page's Web Workers, each with a module instance
// of its own): the parse in segments (segments.h), with each segment's content handed to its
// worker as a copy and the handoffs decided by small messages, gives the very stream of
// pack_stream. In order:
//  1. worker_starts: where the segments begin, from the content, on the worker of segment 0,
//     which is given the whole content.
//  2. Each worker, a PackWorker for segment i, is given worker_copy(start, end) of the
//     content and parses it (in pieces, if it likes): its steps, and snapshots of its sweep
//     (bytes, for step 3).
//  3. For i = 1, 2, ... in turn, the owner of the sweep from the start (worker 0 at first)
//     is given segment i's content and snapshots and sweeps on to the handoff. With one, the
//     shift is added up and worker i owns the sweep from there; without one the owner has
//     swept segment i too and stays the owner.
//  4. The steps of every node, each from the worker that swept it last for the sweep from the
//     start, and the long copies' sources likewise, go to worker 0, its own steps filled in
//     with the others', with the bits (the last owner's cost plus the shifts): write writes
//     the stream.
// Each worker holds a buffer the size of the content, of which only its copy is written: the
// pages it never touches cost address space, not memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "codec/pack/position.h"
#include "codec/pack/segments.h"
#include "codec/pack/steps.h"

namespace norvak::pack {

// Where the segments for up to `workers` workers begin: as many as the program's threads
// would parse (each of 1 MiB at least), or as `plan` says.
std::vector<Position> worker_starts(std::span<const std::uint8_t> content, unsigned workers);
std::vector<Position> worker_starts(std::span<const std::uint8_t> content, const SegmentPlan& plan);

// The content a worker of the segment [start, end) reads: the history its match finder
// catches up on (and the byte before, which its tables look at), and past the end as far as
// a match can run (a segment begins where none runs on for plan.quiet bytes).
struct WorkerCopy {
    Position from;
    Position to;
};
WorkerCopy worker_copy(Position start, Position end, Position content_size, const SegmentPlan& plan = {});

struct WorkerHandoff {
    Position node;
    std::int64_t shift;  // from the later worker's costs to the owner's
};

class PackWorker {
public:
    // For a content of `content_size` bytes (the cost width follows from it).
    explicit PackWorker(Position content_size, const SegmentPlan& plan = {});
    ~PackWorker();
    PackWorker(const PackWorker&) = delete;
    PackWorker& operator=(const PackWorker&) = delete;

    // Where the content's bytes from `at` on go: the caller writes its copy there.
    std::uint8_t* content_at(Position at);

    // Parses the segment [start, end), its copy written: on to node `until`, on from where the
    // last call stopped (the same segment each time), or in one go.
    void parse(Position start, Position end, Position until);
    void parse(Position start, Position end) { parse(start, end, end); }
    // Its snapshots, once parsed to its end, as bytes for the owner's hand_over.
    std::vector<std::uint8_t> snapshots() const;

    // As the owner of the sweep from the start, which it has brought to `start`: sweeps on into
    // the segment [start, end) (its copy written here too) to the handoff to the worker whose
    // snapshots these are, or without one to `end`.
    std::optional<WorkerHandoff> hand_over(Position start, Position end, std::span<const std::uint8_t> snapshots);

    // The cost of the cheapest way to the node its sweep has reached, counted from where it
    // began.
    std::uint64_t cost() const;

    // The steps of nodes from + 1 .. to, and the long copies' sources those nodes first took.
    // On worker 0 the caller fills in the steps of the nodes others swept last.
    std::span<const Step> steps(Position from, Position to) const;
    std::span<Step> steps(Position from, Position to);
    std::vector<LongSource> long_sources(Position from, Position to) const;

    // Worker 0, its whole content given and the steps of every node filled in: the stream, from
    // the long copies' sources in order and the parse's bits. Its steps go into it.
    std::vector<std::uint8_t> write(std::vector<LongSource> long_sources, std::uint64_t bits);

    struct Sweep;

private:
    std::unique_ptr<Sweep> sweep_;
};

}  // namespace norvak::pack
