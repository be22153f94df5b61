// Pack on workers that share no memory: separate PackWorkers, each given only its copy of the
// content (the rest of its buffer holds other bytes, so a read past the copy shows), parsing
// in one go or in pieces, handing over by the bytes they pass, write pack_stream's stream byte
// for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "codec/pack/packer.h"
#include "codec/pack/workers.h"
#include "codec/packed_stream.h"
#include "support/contents.h"

namespace norvak {
namespace {

using Bytes = std::vector<std::uint8_t>;
using pack::PackWorker;
using pack::Position;

struct WorkersRun {
    Bytes stream;
    unsigned segments = 0;
    unsigned handoffs = 0;
};

// The steps of nodes (from, to] come from one worker.
struct Piece {
    std::size_t worker;
    Position from;
    Position to;
};

// Each worker as a page's worker would be: it is sent bytes and small values, and answers the
// same; worker 0 is given the whole content to write the stream. Each parses its segment in
// pieces of `piece` nodes (0: in one go).
WorkersRun pack_on_workers(const Bytes& content, const pack::SegmentPlan& plan, Position piece) {
    const auto n = static_cast<Position>(content.size());
    const std::vector<Position> starts = pack::worker_starts(content, plan);
    auto end_of = [&](std::size_t i) { return i + 1 < starts.size() ? starts[i + 1] : n; };
    const Bytes other = test::noise(content.size());
    auto give = [&](PackWorker& worker, Position from, Position to) {
        std::copy(content.begin() + from, content.begin() + to, worker.content_at(from));
    };

    std::vector<std::unique_ptr<PackWorker>> workers;
    std::vector<Bytes> snapshots;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        auto worker = std::make_unique<PackWorker>(n, plan);
        std::copy(other.begin(), other.end(), worker->content_at(0));
        const pack::WorkerCopy copy = pack::worker_copy(starts[i], end_of(i), n, plan);
        give(*worker, copy.from, copy.to);
        if (piece == 0) {
            worker->parse(starts[i], end_of(i));
        } else {
            for (Position until = starts[i]; until < end_of(i);) {
                until = std::min(end_of(i), until + piece);
                worker->parse(starts[i], end_of(i), until);
            }
        }
        snapshots.push_back(worker->snapshots());
        workers.push_back(std::move(worker));
    }

    WorkersRun run;
    run.segments = static_cast<unsigned>(starts.size());
    std::size_t owner = 0;
    std::int64_t shift = 0;
    std::vector<Piece> pieces;
    Position owned_from = 0;
    for (std::size_t i = 1; i < starts.size(); ++i) {
        give(*workers[owner], starts[i], pack::worker_copy(starts[i], end_of(i), n, plan).to);
        const std::optional<pack::WorkerHandoff> handoff =
            workers[owner]->hand_over(starts[i], end_of(i), snapshots[i]);
        if (!handoff) continue;
        pieces.push_back({owner, owned_from, handoff->node});
        owned_from = handoff->node;
        owner = i;
        shift += handoff->shift;
        ++run.handoffs;
    }
    pieces.push_back({owner, owned_from, n});

    PackWorker& writer = *workers[0];
    std::vector<pack::LongSource> long_sources;
    for (const Piece& part : pieces) {
        if (part.worker != 0) {
            const auto steps = workers[part.worker]->steps(part.from, part.to);
            std::copy(steps.begin(), steps.end(), writer.steps(part.from, part.to).begin());
        }
        const auto sources = workers[part.worker]->long_sources(part.from, part.to);
        long_sources.insert(long_sources.end(), sources.begin(), sources.end());
    }
    const auto bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(workers[owner]->cost()) + shift);
    std::copy(content.begin(), content.end(), writer.content_at(0));
    run.stream = writer.write(std::move(long_sources), bits);
    return run;
}

TEST(PackOnWorkers, WritesTheStreamOfOneRun) {
    std::mt19937 random(51);
    struct Case {
        const char* name;
        Bytes content;
    };
    const Case cases[] = {
        {"save-like", test::save_like(300000)},
        {"tile map among records", test::grid_like(300000)},
        {"text", test::text_like(200000)},
        {"records", test::records(6000, 52)},
        {"mixed pieces", test::mixed_pieces(random, 150000, 400)},
        {"long copies of several distances", test::long_repeats(53)},
        {"zeros", Bytes(90000, 0)},
        {"three bytes", {1, 2, 3}},
        {"empty", {}},
    };
    struct Plan {
        const char* name;
        pack::SegmentPlan plan;
        bool hands_over;  // on a content that has quiet places to begin segments at
        Position piece = 0;
    };
    const Plan plans[] = {
        {"one segment", {1}, false},
        {"one segment in pieces", {1}, false, 4099},
        {"three segments", {3}, true},
        // Pieces that end before, at and after snapshot nodes (64, 128, ... past each start).
        {"three segments in pieces", {3}, true, 64},
        {"three segments in uneven pieces", {3}, true, 1000},
        {"six, a short warm-up", {6, 0}, true},
        {"eight, snapshots from the first node", {8, 0, 1}, true},
        {"four without snapshots: the owner sweeps them all", {4, 0, 1u << 30}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes one_run = pack_stream(c.content);
        for (const Plan& p : plans) {
            SCOPED_TRACE(p.name);
            const WorkersRun run = pack_on_workers(c.content, p.plan, p.piece);
            EXPECT_EQ(run.stream, one_run);
            if (p.hands_over && c.content.size() > 100000 && run.segments > 1) {
                EXPECT_GT(run.handoffs, 0u);
            }
        }
    }
}

// What a worker is sent: the segment, the history before it, and no more after it than a
// match from inside can run on; from the start and to the end where those are near.
TEST(PackOnWorkers, CopiesHoldTheHistoryAndTheQuietStretch) {
    const pack::SegmentPlan plan{4, 1 << 16, 64, 1 << 12};
    struct Case {
        Position start, end, size;
        Position from, to;
    };
    const Case cases[] = {
        {0, 1000, 5000, 0, 5000},
        {0, 1000, 1000000, 0, 1000 + 4096},
        {1 << 16, 200000, 1000000, 0, 200000 + 4096},
        {(1 << 16) + 1, 200000, 1000000, 0, 200000 + 4096},
        {(1 << 16) + 2, 200000, 1000000, 1, 200000 + 4096},
        {500000, 1000000, 1000000, 500000 - (1 << 16) - 1, 1000000},
    };
    for (const Case& c : cases) {
        const pack::WorkerCopy copy = pack::worker_copy(c.start, c.end, c.size, plan);
        EXPECT_EQ(copy.from, c.from) << c.start;
        EXPECT_EQ(copy.to, c.to) << c.start;
    }
    EXPECT_EQ(pack::worker_copy(300000, 400000, 1000000, pack::SegmentPlan{4, 1 << 16, 64, 0}).to, 1000000u);
}

}  // namespace
}  // namespace norvak
