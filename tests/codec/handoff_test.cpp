// Handing over: a sweep begun further on (its match finder warmed up) against the sweep from
// the start, every carried value compared, and where the segments begin.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "codec/pack/handoff.h"
#include "codec/pack/parse.h"
#include "codec/pack/segments.h"
#include "codec/pack/source_chains.h"
#include "codec/packed_stream.h"
#include "support/contents.h"

namespace norvak::pack {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::mixed_content;

// Contents where a sweep begun mid-way meets every case: runs of one byte longer than the
// warm-up, long repeats at one distance, and plain mixed content.
std::vector<Bytes> handoff_contents() {
    // The fixed seed makes every run build the same contents. Each round adds one mixed content of
    // 20000 to 39999 bytes, since `random() % 20000` gives 0 to 19999.
    std::mt19937 random(11);
    std::vector<Bytes> all;
    for (int round = 0; round < 4; ++round) all.push_back(mixed_content(random, 20000 + random() % 20000));
    Bytes runs = mixed_content(random, 9000);
    // 9000 bytes of value 7 sit between two stretches of 9000 mixed bytes, 27000 bytes in all.
    runs.insert(runs.end(), 9000, 7);
    const Bytes tail = mixed_content(random, 9000);
    runs.insert(runs.end(), tail.begin(), tail.end());
    all.push_back(runs);
    Bytes repeat = mixed_content(random, 9000);
    // Each new byte copies the one 300 back from the growing end, so the 12000 bytes repeat one
    // period of 300 over and over. With the stretches before and after, this content is 30000
    // bytes.
    for (int i = 0; i < 12000; ++i) repeat.push_back(repeat[repeat.size() - 300]);
    const Bytes after = mixed_content(random, 9000);
    repeat.insert(repeat.end(), after.begin(), after.end());
    all.push_back(repeat);
    return all;
}

// The handoff leaves the finder's tables out: once a finder begun a warm-up before has the
// same live match ends as the one from the start, it must keep them at every later position.
TEST(Handoff, AWarmedUpMatchFinderOnceAlikeStaysAlike) {
    for (const Bytes& content : handoff_contents()) {
        const auto n = static_cast<Position>(content.size());
        // Three starts: early, the middle, and one that leaves two warm-ups of room before n. That
        // room lets the `begin + kMinWarmUp` point below still fall inside the content.
        for (const Position begin : {Position{3000}, n / 2, n - 2 * kMinWarmUp}) {
            SCOPED_TRACE(testing::Message() << n << " bytes, begun at " << begin);
            Finder whole;
            Finder warmed;
            // Only `whole` is brought up to `begin`; `warmed` starts with an empty finder at
            // `begin` and learns only from there on.
            advance_finder(whole, content, 0, begin);
            bool alike = false;
            Position first_alike = n;
            for (Position p = begin; p < n; ++p) {
                // A finder is advanced only once p reaches its `idle_until`. The value it returns
                // is the next position at which it has to be advanced again.
                if (p >= whole.idle_until)
                    whole.idle_until = advance_match_finder(whole.index, content.data(), n, p, whole.reach);
                if (p >= warmed.idle_until)
                    warmed.idle_until = advance_match_finder(warmed.index, content.data(), n, p, warmed.reach);
                // Both get the same `changes` before the comparison, so any difference found lies
                // in the other fields.
                whole.reach.changes = 0;
                warmed.reach.changes = 0;
                // Idle points are compared after raising them to p + 1, because any value at or
                // below p + 1 means the finder runs at the next position. For example, with p + 1
                // = 8, idle points 5 and 7 both become 8 and count as alike.
                const bool now = same_reach(whole.reach, warmed.reach, p + 1) &&
                                 std::max(whole.idle_until, p + 1) == std::max(warmed.idle_until, p + 1);
                // From the first alike position on, any later position where they differ fails the
                // test and stops this content.
                if (alike) {
                    ASSERT_TRUE(now) << "apart again at " << p << ", alike from " << first_alike;
                }
                // Agreement counts only from `kMinWarmUp` positions past `begin`. An earlier
                // chance match is not required to last.
                if (p >= begin + kMinWarmUp && now && !alike) {
                    alike = true;
                    first_alike = p;
                }
            }
            // Every start must reach agreement before the content ends.
            EXPECT_TRUE(alike);
        }
    }
}

// Two sweeps over one content to n: from the start, and begun at `begin` after a warm-up.
struct TwoSweeps {
    // Index 0 is the sweep from the start and index 1 the one begun at `begin`. Each has its own
    // finder, frontier, long sources and steps.
    Finder finder[2];
    Frontier<std::uint32_t> frontier[2];
    std::vector<LongSource> long_sources[2];
    std::vector<Step> steps[2];
};

// A sweep begun mid-content takes the course of the sweep from the start soon after it begins:
// from there both write the same steps, and their costs stay one shift apart to the end.
TEST(Handoff, ASweepBegunFurtherOnJoinsTheSweepFromTheStart) {
    for (const Bytes& content : handoff_contents()) {
        const auto n = static_cast<Position>(content.size());
        const Position begin = n / 2;
        SCOPED_TRACE(testing::Message() << n << " bytes, begun at " << begin);
        auto sweeps = std::make_unique<TwoSweeps>();
        // `steps` is sized n + 1 so there is an entry for every node from 0 to n. The zero fill
        // makes entries that neither sweep writes compare equal.
        for (auto& steps : sweeps->steps) steps.assign(std::size_t{n} + 1, 0);
        // Runs sweep i over nodes from `from` to `to`, writing into that sweep's own steps and
        // long sources.
        auto sweep = [&](int i, Position from, Position to) {
            sweep_nodes(content, sweeps->finder[i], sweeps->frontier[i], from, to,
                        StepsOut{sweeps->steps[i].data(), sweeps->long_sources[i]});
        };
        // Only sweep 0 covers the first half. Sweep 1 gets a finder warmed over the `kMinWarmUp`
        // bytes before `begin`, and an untouched frontier.
        sweep(0, 0, begin);
        advance_finder(sweeps->finder[1], content, begin - kMinWarmUp, begin);
        // Sets the warmed finder's `changes` to 1, the field that the list of carried values below
        // calls the ends having moved at the last position.
        sweeps->finder[1].reach.changes = 1;
        std::optional<std::int64_t> shift;
        Position node = begin;
        // Both sweeps move on in chunks of 16 nodes until `same_course` returns a shift or n is
        // reached. For example, from 10000 the checks fall at 10016, 10032, and so on, and the
        // last chunk is cut short at n.
        while (!shift && node < n) {
            const Position next = std::min(node + 16, n);
            sweep(0, node, next);
            sweep(1, node, next);
            node = next;
            // `same_course` compares sweep 0's live state with a snapshot of sweep 1 taken at
            // `node`. A value means they are on the same course, and the value is the cost
            // difference.
            shift = same_course(sweeps->finder[0], sweeps->frontier[0], sweeps->long_sources[0],
                                take_snapshot(node, sweeps->finder[1], sweeps->frontier[1], sweeps->long_sources[1]));
        }
        // The two sweeps must join before the content ends.
        ASSERT_TRUE(shift.has_value());
        sweep(0, node, n);
        sweep(1, node, n);
        // After the join, every step from node + 1 to n must match exactly. Steps before it may
        // differ, since sweep 1 started from a different history.
        EXPECT_TRUE(std::equal(sweeps->steps[0].begin() + node + 1, sweeps->steps[0].end(),
                               sweeps->steps[1].begin() + node + 1));
        // The final costs keep the shift found at the join: the cost from the start equals the
        // begun sweep's cost plus the shift.
        EXPECT_EQ(static_cast<std::int64_t>(sweeps->frontier[0].cost),
                  static_cast<std::int64_t>(sweeps->frontier[1].cost) + *shift);
    }
}

// The arrivals of either cost width, as the changes below touch them.
bool has_arrival(const ShortArrivals<std::uint32_t>& a, unsigned slot) {
    // In the 32-bit overloads an arrival is one packed word, and the all-ones word marks an empty
    // slot.
    return a.packed[slot] != std::numeric_limits<std::uint64_t>::max();
}
bool has_arrival(const ShortArrivals<std::uint64_t>& a, unsigned slot) {
    return a.total[slot] != std::numeric_limits<std::uint64_t>::max();
}
void add_to_arrival(ShortArrivals<std::uint32_t>& a, unsigned slot, std::int64_t by) {
    // Shifting by 32 adds to the upper half of the packed word. A negative `by` wraps through the
    // unsigned cast, so -5 takes 5 << 32 off modulo 2^64.
    a.packed[slot] += static_cast<std::uint64_t>(by) << 32;
}
void add_to_arrival(ShortArrivals<std::uint64_t>& a, unsigned slot, std::int64_t by) {
    a.total[slot] += static_cast<std::uint64_t>(by);
}
// For 32-bit costs the step is changed by flipping the lowest bit of the packed word. For 64-bit
// costs the separate `step` array is flipped.
void flip_arrival_step(ShortArrivals<std::uint32_t>& a, unsigned slot) { a.packed[slot] ^= 1; }
void flip_arrival_step(ShortArrivals<std::uint64_t>& a, unsigned slot) { a.step[slot] ^= 1; }

// Everything a sweep carries counts: the same state with any one compared value changed is
// not the same course, while every cost shifted alike is, by that shift. One change for each
// value a comparison beside a carried struct looks at (reach.h, arrivals.h, source_chains.h,
// parse.h, handoff.h): drop any one comparison and its change passes for the same course.
template <typename Cost>
void check_every_carried_value_counts() {
    using State = Snapshot<Cost>;
    using Change = std::function<bool(State&)>;  // false where it has nothing to change
    // Returns the first distance class whose match end reaches at least `kMinCopyLength` past the
    // node, or -1 if there is none. `stale_class` below returns the first class that falls short.
    auto live_class = [](const State& s) {
        for (unsigned cls = 0; cls < kDistanceClassCount; ++cls)
            if (s.reach.end[cls] >= s.node + kMinCopyLength) return static_cast<int>(cls);
        return -1;
    };
    auto stale_class = [](const State& s) {
        for (unsigned cls = 0; cls < kDistanceClassCount; ++cls)
            if (s.reach.end[cls] < s.node + kMinCopyLength) return static_cast<int>(cls);
        return -1;
    };
    auto taken_slot = [](const State& s) {
        for (unsigned slot = 0; slot <= kShortCopyMask; ++slot)
            if (has_arrival(s.frontier.arrivals, slot)) return static_cast<int>(slot);
        return -1;
    };
    // Returns the first chain that meets `wanted`, or null. A chain holds sources when `back`
    // differs from `front`.
    auto chain_with = [](State& s, auto&& wanted) -> SourceChain<Cost>* {
        for (auto& chain : s.frontier.chains.chain)
            if (wanted(chain)) return &chain;
        return nullptr;
    };
    auto with_sources = [&](State& s) { return chain_with(s, [](auto& c) { return c.back != c.front; }); };
    auto with_far = [&](State& s) { return chain_with(s, [](auto& c) { return c.far_at != kNoPosition; }); };
    auto chain_source = [&](State& s) -> Source<Cost>* {
        auto* chain = with_sources(s);
        return chain != nullptr ? &chain_at(*chain, chain->front) : nullptr;
    };
    auto waiting_position = [](State& s) -> WaitingPosition<Cost>* {
        auto& waiting = s.frontier.chains.waiting;
        for (unsigned slot = 0; slot < waiting.classes.size(); ++slot)
            if (waiting.classes[slot] != 0) return &waiting.positions[slot];
        return nullptr;
    };
    // Gives the lowest set class bit of the first non-zero waiting slot, the same slot
    // `waiting_position` picks.
    auto waiting_class = [](const State& s) {  // of the position waiting_position gives
        const auto& waiting = s.frontier.chains.waiting;
        for (const std::uint8_t classes : waiting.classes)
            if (classes != 0) return static_cast<unsigned>(std::countr_zero(classes));
        return 0u;
    };
    auto has_far = [](const State& s) { return s.frontier.chains.far.total != std::numeric_limits<Cost>::max(); };
    // A change returns false when the state lacks what it would alter. That node is then skipped
    // for it rather than counted.
    const std::pair<const char*, Change> changes[] = {
        // The finder (reach.h, parse.h)
        {"a match end",
         [&](State& s) {
             const int cls = live_class(s);
             // The comma expression makes the change and then yields true. Because `&&`
             // short-circuits, nothing is touched when `cls` is -1.
             return cls >= 0 && (++s.reach.end[cls], true);
         }},
        {"a match distance",
         [&](State& s) {
             const int cls = live_class(s);
             return cls >= 0 && (s.reach.distance[cls] ^= 1, true);
         }},
        {"a stale match end made live",
         [&](State& s) {
             const int cls = stale_class(s);
             // Sets the end to exactly `node + kMinCopyLength`, the smallest end `live_class`
             // would accept as live.
             return cls >= 0 && (s.reach.end[cls] = s.node + kMinCopyLength, true);
         }},
        {"the ends moved at the last position", [](State& s) { return s.reach.changes = !s.reach.changes, true; }},
        {"where the finder idles", [](State& s) { return s.idle_until = std::max(s.idle_until, s.node) + 1, true; }},
        // The frontier (parse.h, arrivals.h)
        {"the cost before", [](State& s) { return ++s.frontier.previous_cost, true; }},
        {"an arrival's total",
         [&](State& s) {
             const int slot = taken_slot(s);
             return slot >= 0 && (add_to_arrival(s.frontier.arrivals, slot, 1), true);
         }},
        {"an arrival's step",
         [&](State& s) {
             const int slot = taken_slot(s);
             return slot >= 0 && (flip_arrival_step(s.frontier.arrivals, slot), true);
         }},
        // The chains (source_chains.h)
        {"the live classes", [](State& s) { return s.frontier.chains.live_classes ^= 1u << 7, true; }},
        {"the waiting classes",
         [](State& s) { return s.frontier.chains.waiting.classes[s.node % kWaitingSlots] ^= 1, true; }},
        {"a waiting source's cost",
         [&](State& s) {
             auto* position = waiting_position(s);
             return position != nullptr && (++position->cost, true);
         }},
        {"a waiting source's end",
         [&](State& s) {
             auto* position = waiting_position(s);
             return position != nullptr && (++position->end[waiting_class(s)], true);
         }},
        {"a waiting source's distance",
         [&](State& s) {
             auto* position = waiting_position(s);
             return position != nullptr && (position->distance[waiting_class(s)] ^= 1, true);
         }},
        {"a chain source's position",
         [&](State& s) {
             auto* source = chain_source(s);
             return source != nullptr && (++source->at, true);
         }},
        {"a chain source's end",
         [&](State& s) {
             auto* source = chain_source(s);
             return source != nullptr && (++source->end, true);
         }},
        {"a chain source's cost",
         [&](State& s) {
             auto* source = chain_source(s);
             return source != nullptr && (++source->cost, true);
         }},
        {"a chain source's distance",
         [&](State& s) {
             auto* source = chain_source(s);
             return source != nullptr && (source->distance ^= 1, true);
         }},
        {"a chain's length",
         [&](State& s) {
             auto* chain = with_sources(s);
             // Taking one off `back` drops the last source, so the chain is one shorter.
             return chain != nullptr && (--chain->back, true);
         }},
        {"a chain's groups in use", [](State& s) { return ++s.frontier.chains.chain[0].groups_in_use, true; }},
        {"a group's first source",
         [&](State& s) {
             // Only a non-empty chain using more than `kChainGroup` groups has that group's first
             // entry to move. It is set to `back` when `first_from_front` gives 0, and to `front`
             // otherwise.
             auto* chain = chain_with(s, [](auto& c) { return c.back != c.front && c.groups_in_use > kChainGroup; });
             if (chain == nullptr) return false;
             auto& first = chain->first[kChainGroup];
             first = first_from_front(*chain, kChainGroup) == 0 ? chain->back : chain->front;
             return true;
         }},
        {"a chain's far offer's end", [](State& s) { return ++s.frontier.chains.chain[0].far_valid_until, true; }},
        {"a chain's far offer's source",
         [&](State& s) {
             auto* chain = with_far(s);
             // Clearing `far_at` removes the chain's far offer completely.
             return chain != nullptr && (chain->far_at = kNoPosition, true);
         }},
        {"a chain's far offer's distance",
         [&](State& s) {
             auto* chain = with_far(s);
             return chain != nullptr && (chain->far_distance ^= 1, true);
         }},
        {"a chain's far offer's total",
         [&](State& s) {
             auto* chain = with_far(s);
             return chain != nullptr && (++chain->far_total, true);
         }},
        {"the best far offer's total", [&](State& s) { return has_far(s) && (++s.frontier.chains.far.total, true); }},
        {"the far floor",
         [](State& s) {
             auto& floor = s.frontier.chains.far_floor;
             // A floor at the maximum means no floor is set, so there is nothing to raise.
             return floor != std::numeric_limits<Cost>::max() && (++floor, true);
         }},
        {"the best far offer's source", [&](State& s) { return has_far(s) && (++s.frontier.chains.far.at, true); }},
        {"the best far offer's distance",
         [&](State& s) { return has_far(s) && (s.frontier.chains.far.distance ^= 1, true); }},
        {"the best far offer's end", [](State& s) { return ++s.frontier.chains.far.valid_until, true; }},
        {"the best far offer's long step listed",
         [](State& s) {
             auto& far = s.frontier.chains.far;
             // `long_step` toggles between 0 and `kLongCopy`.
             return far.long_step = far.long_step == 0 ? kLongCopy : 0, true;
         }},
        // The long sources (handoff.h)
        {"the last long source's position", [](State& s) { return ++s.long_source.at, true; }},
        {"the last long source's distance", [](State& s) { return s.long_source.distance ^= 1, true; }},
    };
    std::mt19937 random(12);
    const Bytes content = mixed_content(random, 30000);
    Finder finder;
    auto frontier = std::make_unique<Frontier<Cost>>();
    std::vector<LongSource> long_sources;
    std::vector<Step> steps(content.size() + 1);
    std::vector<unsigned> applied(std::size(changes));
    // Checks at nodes 1000, 1997, 2994, and so on. Each time, the sweep first covers the 997 nodes
    // since the previous check.
    for (Position node = 1000; node < content.size(); node += 997) {
        sweep_nodes(content, finder, *frontier, node - 997, node, StepsOut{steps.data(), long_sources});
        const State same = take_snapshot(node, finder, *frontier, long_sources);
        // A snapshot taken straight from the live state must be the same course with a shift of 0.
        ASSERT_EQ(same_course(finder, *frontier, long_sources, same), std::optional<std::int64_t>{0});
        // Lowers every carried cost by 5: the cost, the cost before, each arrival, each chain
        // source from `front` to `back`, the set far totals, the waiting positions and the floor.
        // Unset maximum markers are left as they are, so they stay unset.
        State shifted = same;
        shifted.frontier.cost -= 5;
        shifted.frontier.previous_cost -= 5;
        for (unsigned slot = 0; slot <= kShortCopyMask; ++slot)
            if (has_arrival(shifted.frontier.arrivals, slot)) add_to_arrival(shifted.frontier.arrivals, slot, -5);
        for (auto& chain : shifted.frontier.chains.chain) {
            for (std::uint32_t i = chain.front; i != chain.back; ++i) chain_at(chain, i).cost -= 5;
            if (chain.far_at != kNoPosition) chain.far_total -= 5;
        }
        for (auto& position : shifted.frontier.chains.waiting.positions) position.cost -= 5;
        if (has_far(shifted)) shifted.frontier.chains.far.total -= 5;
        if (shifted.frontier.chains.far_floor != std::numeric_limits<Cost>::max())
            shifted.frontier.chains.far_floor -= 5;
        // The shift is the live cost minus the snapshot's cost. The snapshot is 5 lower here, so
        // the expected shift is 5.
        EXPECT_EQ(same_course(finder, *frontier, long_sources, shifted), std::optional<std::int64_t>{5})
            << "node " << node;
        // Each change is made on a fresh copy of the unchanged snapshot, one at a time, and must
        // then fail to match.
        for (std::size_t i = 0; i < std::size(changes); ++i) {
            State changed = same;
            if (!changes[i].second(changed)) continue;
            ++applied[i];
            EXPECT_FALSE(same_course(finder, *frontier, long_sources, changed).has_value())
                << changes[i].first << ", node " << node;
        }
    }
    // Every change must have applied at some node. Otherwise one of the values would never have
    // been tested.
    for (std::size_t i = 0; i < std::size(changes); ++i) EXPECT_GT(applied[i], 0u) << changes[i].first;
}

// 32-bit costs use the packed arrival overloads above; the 64-bit test below uses the separate
// total and step arrays.
TEST(Handoff, SeesAnyOneDifferenceInWhatTheSweepCarries) { check_every_carried_value_counts<std::uint32_t>(); }

TEST(Handoff, SeesAnyOneDifferenceWithWideCosts) { check_every_carried_value_counts<std::uint64_t>(); }

// Segments begin where no match runs on: a long run of one byte stays whole, and a cut
// inside a long repeat moves past its end.
TEST(Handoff, SegmentsBeginWhereNoMatchRunsOn) {
    std::mt19937 random(13);
    const SegmentPlan plan{4, 0, 64, 4096};
    // A megabyte of one byte value yields a single start at 0.
    EXPECT_EQ(segment_starts(Bytes(1 << 20, 0), plan), std::vector<Position>{0});

    const Bytes mixed = mixed_content(random, 1 << 20);
    // Mixed content gets four evenly spaced starts at multiples of 1 << 18, that is 262144.
    EXPECT_EQ(segment_starts(mixed, plan), (std::vector<Position>{0, 1 << 18, 2 << 18, 3 << 18}));

    // A repeat at distance 300 from before the second cut to 40000 bytes past it.
    Bytes repeat = mixed;
    // Bytes 261144 to 302143 copy the byte 300 back. Since earlier copies feed later ones, the
    // region repeats at distance 300 across the second cut.
    for (Position p = (1 << 18) - 1000; p < (1 << 18) + 40000; ++p) repeat[p] = repeat[p - 300];
    const std::vector<Position> starts = segment_starts(repeat, plan);
    ASSERT_EQ(starts.size(), 4u);
    // The second start has to fall after 302144 - 4096 = 298048 and before 302144 + 16384 =
    // 318528.
    EXPECT_GT(starts[1], (1u << 18) + 40000 - 4096);
    EXPECT_LT(starts[1], (1u << 18) + 40000 + (1 << 14));
    EXPECT_TRUE(quiet_at(repeat, starts[1], 4096));
}

}  // namespace
}  // namespace norvak::pack
