// Runs of one byte, kept apart from the match finder's hash chains: exact and fast at once.
// Inside a run the longest match of each class is known without a search (distance 1 reaches
// the run's end), so the positions of a run are neither looked up nor indexed, except where
// an earlier run of exactly the length left, followed by the same bytes, matches longer.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "codec/pack/content_bytes.h"
#include "codec/pack/reach.h"
#include "codec/pack/token_cost.h"

namespace norvak::pack {
namespace {

// A maximal run of one byte, at least 4 long.
struct ByteRun {
    Position start;
    Position end;
    std::uint32_t previous_same_byte;    // run number, or kNoRun
    std::uint32_t previous_same_ending;  // of a run whose key hashes alike, or kNoRun
};
inline constexpr std::uint32_t kNoRun = std::numeric_limits<std::uint32_t>::max();
inline constexpr std::uint32_t kRunRingSize = 256;  // more runs than fit in a window and the current run
// The runs by the hash of their byte and the byte after: a power of two, so the hash is masked.
inline constexpr unsigned kRunEndingSlots = 1024;
static_assert(std::has_single_bit(kRunEndingSlots));

// A match inside the current run that only becomes the longest further in: an earlier run of
// exactly the length left here, followed by the same bytes.
struct LaterMatch {
    Position at;
    Position end;
    std::uint16_t distance;
};

// The runs seen so far, as far back as the window reaches, and the latest one.
struct RunIndex {
    std::array<ByteRun, kRunRingSize> ring{};
    std::uint32_t run_count = 0;
    std::array<std::uint32_t, 256> last_run_of_byte = [] {
        std::array<std::uint32_t, 256> none{};
        none.fill(kNoRun);
        return none;
    }();
    // By a hash of the run's byte and the byte after it.
    std::array<std::uint32_t, kRunEndingSlots> last_run_of_ending = [] {
        std::array<std::uint32_t, kRunEndingSlots> none{};
        none.fill(kNoRun);
        return none;
    }();
    // The latest run [run_start, run_end); its interior, where 4 of its bytes lie ahead, is
    // the interior_length positions from run_start (or from run_start + 1 past the start).
    Position run_start = 0;
    Position run_end = 0;
    Position interior_length = 0;
    std::vector<LaterMatch> later_matches;  // the next one last
    // For each distance, the last match measured after a run: [from, end) all match at that
    // distance and end does not. Inside a long repeat every run asks again for the same
    // match; measuring it once keeps the work linear.
    struct KnownMatch {
        Position from = 0;
        Position end = 0;
    };
    std::array<KnownMatch, kMaxDistance + 1> known_matches{};
};

// Where the match at `distance` from position p ends: exact, measured at most once per stretch.
inline Position match_end(const std::uint8_t* content, Position n, Position p, Position distance, RunIndex& runs) {
    // Runs further apart than a copy reaches are compared too; they are not remembered.
    if (distance > kMaxDistance) return p + common_length(content, n, p, p - distance);
    RunIndex::KnownMatch& known = runs.known_matches[distance];
    if (known.from <= p && p < known.end) return known.end;
    known = {p, p + common_length(content, n, p, p - distance)};
    return known.end;
}

inline unsigned run_ending_hash(std::uint8_t byte, std::uint8_t after) {
    return ((byte * 0x9Fu) ^ (after * 0x3Bu) ^ (after << 2)) & (kRunEndingSlots - 1);
}

// Position p starts a run of one byte [p, end) with end - p >= 4. Every match of 4 or more bytes
// at p lies in an earlier run of that byte; within one run and one class the furthest position
// matches longest, except the one whose run ends exactly as far from it as ours does from p,
// which may match on after both runs. Further into our run, distance 1 reaches our end and
// only those exact-length cases can beat it; they are set aside for the position they serve.
inline void start_byte_run(const std::uint8_t* content, Position n, Position p, RunIndex& runs, Reach& reach) {
    const std::uint8_t byte = content[p];
    const Position end = p + 4 + common_length(content, n, p + 4, p + 3);  // distance 1 from p + 4 on
    const Position left = end - p;
    runs.run_start = p;
    runs.run_end = end;
    runs.interior_length = left - 4;
    runs.later_matches.clear();

    const Position window_start = p > kMaxDistance ? p - kMaxDistance : 0;
    // Still in the ring (kNoRun wraps round past the bound) and ending inside the window.
    const std::uint32_t ring_bound = std::min(runs.run_count, kRunRingSize);
    auto in_reach = [&](std::uint32_t r) {
        return runs.run_count - 1 - r < ring_bound && runs.ring[r % kRunRingSize].end >= window_start + 4;
    };
    // Up to our run's end: within one class the furthest position matches longest. Once the
    // nearest class of a run already reaches our end, so do all the classes further back.
    for (std::uint32_t r = runs.last_run_of_byte[byte]; in_reach(r);) {
        const ByteRun& run = runs.ring[r % kRunRingSize];
        r = run.previous_same_byte;
        const Position first = std::max(run.start, window_start);
        const Position last = run.end - 4;  // the last position with 4 bytes of the run
        unsigned cls = distance_class(p - last);
        if (reach.end[cls] >= end) break;
        // Its longest match, from its furthest position, ends no further than the classes
        // it could serve already reach.
        if (reach.end[cls] >= p + std::min(run.end - first, left)) continue;
        for (; cls <= distance_class(p - first) && reach.end[cls] < end; ++cls) {
            const unsigned farthest = kDistanceClasses[cls].base + (2u << cls);
            const Position q = farthest >= p - first ? first : p - farthest;
            extend_reach(reach, cls, p + std::min(run.end - q, left), p - q);
        }
    }
    // Past our run's end only from runs followed by the same byte as ours.
    if (end != n) {
        const std::uint8_t after = content[end];
        for (std::uint32_t r = runs.last_run_of_ending[run_ending_hash(byte, after)]; in_reach(r);) {
            const ByteRun& run = runs.ring[r % kRunRingSize];
            r = run.previous_same_ending;
            if (content[run.start] != byte || content[run.end] != after) continue;
            const Position first = std::max(run.start, window_start);
            const Position beyond = match_end(content, n, end, end - run.end, runs);
            if (left <= run.end - first) {
                const Position q = run.end - left;
                extend_reach(reach, distance_class(p - q), beyond, p - q);
            }
            const Position run_length = run.end - run.start;
            if (run_length < left && run.start + kMaxDistance >= end - run_length) {
                const Position at = end - run_length;
                runs.later_matches.push_back({at, beyond, static_cast<std::uint16_t>(at - run.start)});
            }
        }
        if (runs.later_matches.size() > 1)
            std::sort(runs.later_matches.begin(), runs.later_matches.end(),
                      [](const LaterMatch& a, const LaterMatch& b) { return a.at > b.at; });
    }

    const unsigned ending = end != n ? run_ending_hash(byte, content[end]) : 0;
    runs.ring[runs.run_count % kRunRingSize] = {p, end, runs.last_run_of_byte[byte],
                                                end != n ? runs.last_run_of_ending[ending] : kNoRun};
    runs.last_run_of_byte[byte] = runs.run_count;
    if (end != n) runs.last_run_of_ending[ending] = runs.run_count;
    ++runs.run_count;
}

// Whether p lies inside the current run with 4 of its bytes ahead, past the run's start.
inline bool inside_run(const RunIndex& runs, Position p) { return p - runs.run_start - 1 < runs.interior_length; }

// Brings `reach` from p - 1 to p inside a run: distance 1 reaches the run's end, and only
// earlier runs of the length left can beat it.
inline void find_matches_inside_run(Position p, RunIndex& runs, Reach& reach) {
    if (p == runs.run_start + 1) extend_reach(reach, 0, runs.run_end, 1);
    for (; !runs.later_matches.empty() && runs.later_matches.back().at == p; runs.later_matches.pop_back()) {
        const LaterMatch& later = runs.later_matches.back();
        extend_reach(reach, distance_class(later.distance), later.end, later.distance);
    }
}

// Inside a run only its last positions can ever be the nearest of their pairs and triples for
// a lookup (run positions look nothing up), and runs keep out of the quad chains.
inline bool indexed(const RunIndex& runs, Position p) { return p - runs.run_start >= runs.interior_length; }

}  // namespace
}  // namespace norvak::pack
