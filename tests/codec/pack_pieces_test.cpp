// The packer's pieces one by one against brute force: the match finder's reach against the
// longest match of every distance, the arrivals and source chains against every copy of 12
// bytes and more from every source, the wide cost sums against the narrow ones, and the
// handoff between a run begun further on and the run from the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "codec/pack/handoff.h"
#include "codec/pack/match_finder.h"
#include "codec/pack/packer.h"
#include "codec/pack/parse.h"
#include "codec/pack/path.h"
#include "codec/pack/segments.h"
#include "codec/pack/source_chains.h"
#include "codec/packed_stream.h"
#include "support/contents.h"
#include "support/exhaustive_optimum.h"
#include "support/reference_expander.h"

namespace norvak::pack {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::mixed_content;

const PackMemory kPlainMemory{[](std::size_t bytes) { return ::operator new(bytes); },
                              [](void* memory, std::size_t) noexcept { ::operator delete(memory); }};

std::vector<Bytes> contents() {
    std::vector<Bytes> all = {Bytes(300, 0), Bytes{1, 2, 3}, {}};
    std::mt19937 random(5);
    for (int round = 0; round < 40; ++round) all.push_back(mixed_content(random, 1 + random() % 2500));
    return all;
}

TEST(MatchFinder, ReachesTheLongestMatchOfEveryClass) {
    for (const Bytes& content : contents()) {
        const auto n = static_cast<Position>(content.size());
        // match[d] at p: how many bytes from p on equal those d before them (from the end back).
        std::vector<std::array<std::uint32_t, kMaxDistance + 1>> match(std::size_t{n} + 1);
        for (Position p = n; p-- > 0;)
            for (unsigned d = 1; d <= std::min<Position>(p, kMaxDistance); ++d)
                match[p][d] = content[p] == content[p - d] ? 1 + match[p + 1][d] : 0;

        MatchIndex index;
        Reach reach;
        Position idle_until = 0;
        for (Position p = 0; p < n; ++p) {
            if (p >= idle_until) idle_until = advance_match_finder(index, content.data(), n, p, reach);
            std::array<std::uint32_t, kDistanceClassCount> longest{};
            for (unsigned d = 1; d <= std::min<Position>(p, kMaxDistance); ++d)
                for (unsigned cls = distance_class(d); cls < kDistanceClassCount; ++cls)
                    longest[cls] = std::max(longest[cls], match[p][d]);
            for (unsigned cls = 0; cls < kDistanceClassCount; ++cls) {
                SCOPED_TRACE(testing::Message() << "size " << n << ", position " << p << ", class " << cls);
                if (longest[cls] < kMinCopyLength) {
                    ASSERT_LT(reach.end[cls], p + kMinCopyLength);
                    continue;
                }
                ASSERT_EQ(reach.end[cls], p + longest[cls]);
                const unsigned distance = reach.distance[cls];
                ASSERT_LE(distance_class(distance), cls);
                ASSERT_GE(match[p][distance], longest[cls]);
            }
            reach.changes = 0;
        }
    }
}

// Sources of every class, each with an end that never moves back within its class, join
// their chains 12 bytes on as the parse has them join; at every node the cheapest copy of
// 12 bytes and more that the arrivals and the chains give must be the cheapest of all.
template <typename Cost>
void check_chains_against_every_source(unsigned seed) {
    std::mt19937 random(seed);
    const Position n = 3000 + random() % 3000;
    struct Offered {
        unsigned cls;
        Source<Cost> source;
    };
    std::vector<Offered> offered;
    std::vector<Cost> cost(n + 1, 0);
    // A literal's 9 bits more, or less where a copy arrives.
    for (Position p = 1; p <= n; ++p) {
        const Cost fall = static_cast<Cost>(random() % 24);
        cost[p] = cost[p - 1] + 9 >= fall ? cost[p - 1] + 9 - fall : 0;
    }
    std::array<Position, kDistanceClassCount> end{};

    ShortArrivals<Cost> arrivals;
    clear_arrivals(arrivals);
    Chains<Cost> chains;
    Parse parse;
    parse.steps = allocate_steps(std::size_t{n} + 1, kPlainMemory);
    const unsigned sparse = 1 + random() % 6;
    for (Position p = 0; p < n; ++p) {
        for (unsigned cls = 0; cls < kDistanceClassCount; ++cls) {
            if (random() % (4 * sparse) != 0) continue;
            end[cls] = std::min<Position>(
                n, std::max<Position>(end[cls], p + kShortestChainLength + random() % (random() % 8 == 0 ? 900 : 40)));
            if (end[cls] < p + kShortestChainLength) continue;
            const Source<Cost> source{p, end[cls], cost[p], static_cast<std::uint16_t>(kDistanceClasses[cls].base + 1)};
            chains.waiting.sources[p % kWaitingSlots][cls] = source;
            chains.waiting.classes[p % kWaitingSlots] |= static_cast<std::uint8_t>(1u << cls);
            offered.push_back({cls, source});
        }
        const Position node = p + 1;
        join_chains(chains, node, arrivals);
        const Cost found = take_cheapest_way(node, std::numeric_limits<Cost>::max(), arrivals, chains,
                                             StepsOut{parse.steps.get(), parse.long_sources});

        std::erase_if(offered, [node](const Offered& o) { return o.source.end < node; });
        Cost cheapest = std::numeric_limits<Cost>::max();
        for (const Offered& o : offered) {
            if (node < o.source.at + kShortestChainLength || node > o.source.end) continue;
            const Cost total = o.source.cost + copy_token_bits(o.cls, length_group(node - o.source.at));
            cheapest = std::min(cheapest, total);
        }
        ASSERT_EQ(found, cheapest) << "seed " << seed << ", node " << node;
    }
}

TEST(SourceChains, GiveTheCheapestLongCopyIntoEveryNode) {
    for (unsigned seed = 1; seed <= 12; ++seed) check_chains_against_every_source<std::uint32_t>(seed);
}

TEST(SourceChains, GiveTheCheapestLongCopyWithWideCosts) {
    for (unsigned seed = 1; seed <= 6; ++seed) check_chains_against_every_source<std::uint64_t>(seed);
}

// The wide cost sums serve only contents of more than 477 million bytes; on small ones they
// must find a smallest stream too. Where several paths are smallest the two may differ: the
// narrow arrivals keep the smaller step on a tie, the wide ones the first offered.
TEST(CostWidth, WideSumsFindASmallestStreamToo) {
    EXPECT_EQ(cost_width_for(1000), CostWidth::narrow);
    EXPECT_EQ(cost_width_for(477218588), CostWidth::narrow);
    EXPECT_EQ(cost_width_for(477218589), CostWidth::wide);
    std::mt19937 random(9);
    std::vector<Bytes> all = contents();
    for (int round = 0; round < 10; ++round) all.push_back(mixed_content(random, 1 + random() % 800));
    for (const Bytes& content : all) {
        SCOPED_TRACE(testing::Message() << content.size() << " bytes");
        const Bytes narrow = pack_stream(content, kPlainMemory, CostWidth::narrow);
        ASSERT_EQ(narrow, norvak::pack_stream(content));
        const Bytes wide = pack_stream(content, kPlainMemory, CostWidth::wide);
        const test::ReferenceExpansion read = test::reference_expand(wide, content.size());
        ASSERT_EQ(read.status, ExpandStatus::ok);
        ASSERT_EQ(read.content, content);
        ASSERT_EQ(read.surplus, 0u);
        ASSERT_EQ(read.token_bits, test::reference_expand(narrow, content.size()).token_bits);
        if (content.size() <= 800) {
            ASSERT_EQ(read.token_bits, test::optimal_token_bits(content));
        }
        ASSERT_EQ(wide.size(), narrow.size());
    }
}

// The packer takes its one large table from the caller's memory, and gives it back.
TEST(PackMemory, TakesAndReturnsTheStepsThroughTheCaller) {
    static std::vector<std::size_t> taken;
    static std::vector<std::size_t> returned;
    taken.clear();
    returned.clear();
    const PackMemory counting{[](std::size_t bytes) {
                                  taken.push_back(bytes);
                                  return ::operator new(bytes);
                              },
                              [](void* memory, std::size_t bytes) noexcept {
                                  returned.push_back(bytes);
                                  ::operator delete(memory);
                              }};
    const Bytes content(5000, 'x');
    EXPECT_EQ(norvak::pack_stream(content, counting), norvak::pack_stream(content));
    EXPECT_EQ(taken, std::vector<std::size_t>{sizeof(Step) * (content.size() + 1)});
    EXPECT_EQ(returned, taken);
}

// ---------------------------------------------------------------------------------------
// Handing over: a run begun further on (its match finder warmed up) against the run from
// the start.

// Contents where a run begun mid-way meets every case: runs of one byte longer than the
// warm-up, long repeats at one distance, and plain mixed content.
std::vector<Bytes> handoff_contents() {
    std::mt19937 random(11);
    std::vector<Bytes> all;
    for (int round = 0; round < 4; ++round) all.push_back(mixed_content(random, 20000 + random() % 20000));
    Bytes runs = mixed_content(random, 9000);
    runs.insert(runs.end(), 9000, 7);
    const Bytes tail = mixed_content(random, 9000);
    runs.insert(runs.end(), tail.begin(), tail.end());
    all.push_back(runs);
    Bytes repeat = mixed_content(random, 9000);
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
        for (const Position begin : {Position{3000}, n / 2, n - 2 * kMinWarmUp}) {
            SCOPED_TRACE(testing::Message() << n << " bytes, begun at " << begin);
            Finder whole;
            Finder warmed;
            advance_finder(whole, content, 0, begin);
            bool alike = false;
            Position first_alike = n;
            for (Position p = begin; p < n; ++p) {
                if (p >= whole.idle_until)
                    whole.idle_until = advance_match_finder(whole.index, content.data(), n, p, whole.reach);
                if (p >= warmed.idle_until)
                    warmed.idle_until = advance_match_finder(warmed.index, content.data(), n, p, warmed.reach);
                whole.reach.changes = 0;
                warmed.reach.changes = 0;
                const bool now = same_reach(whole.reach, warmed.reach, p + 1) &&
                                 std::max(whole.idle_until, p + 1) == std::max(warmed.idle_until, p + 1);
                if (alike) {
                    ASSERT_TRUE(now) << "apart again at " << p << ", alike from " << first_alike;
                }
                if (p >= begin + kMinWarmUp && now && !alike) {
                    alike = true;
                    first_alike = p;
                }
            }
            EXPECT_TRUE(alike);
        }
    }
}

// Two runs over one content to n: from the start, and begun at `begin` after a warm-up.
struct TwoRuns {
    Finder finder[2];
    Frontier<std::uint32_t> frontier[2];
    std::vector<LongSource> long_sources[2];
    std::vector<Step> steps[2];
};

// A run begun mid-content takes the course of the run from the start soon after it begins:
// from there both write the same steps, and their costs stay one shift apart to the end.
TEST(Handoff, ARunBegunFurtherOnJoinsTheRunFromTheStart) {
    for (const Bytes& content : handoff_contents()) {
        const auto n = static_cast<Position>(content.size());
        const Position begin = n / 2;
        SCOPED_TRACE(testing::Message() << n << " bytes, begun at " << begin);
        auto runs = std::make_unique<TwoRuns>();
        for (auto& steps : runs->steps) steps.assign(std::size_t{n} + 1, 0);
        auto run = [&](int i, Position from, Position to) {
            sweep_nodes(content, runs->finder[i], runs->frontier[i], from, to,
                      StepsOut{runs->steps[i].data(), runs->long_sources[i]});
        };
        run(0, 0, begin);
        advance_finder(runs->finder[1], content, begin - kMinWarmUp, begin);
        runs->finder[1].reach.changes = 1;
        std::optional<std::int64_t> shift;
        Position node = begin;
        while (!shift && node < n) {
            const Position next = std::min(node + 16, n);
            run(0, node, next);
            run(1, node, next);
            node = next;
            shift = same_course(runs->finder[0], runs->frontier[0], runs->long_sources[0],
                                take_snapshot(node, runs->finder[1], runs->frontier[1], runs->long_sources[1]));
        }
        ASSERT_TRUE(shift.has_value());
        run(0, node, n);
        run(1, node, n);
        EXPECT_TRUE(
            std::equal(runs->steps[0].begin() + node + 1, runs->steps[0].end(), runs->steps[1].begin() + node + 1));
        EXPECT_EQ(static_cast<std::int64_t>(runs->frontier[0].cost),
                  static_cast<std::int64_t>(runs->frontier[1].cost) + *shift);
    }
}

// The arrivals of either cost width, as the changes below touch them.
bool has_arrival(const ShortArrivals<std::uint32_t>& a, unsigned slot) {
    return a.packed[slot] != std::numeric_limits<std::uint64_t>::max();
}
bool has_arrival(const ShortArrivals<std::uint64_t>& a, unsigned slot) {
    return a.total[slot] != std::numeric_limits<std::uint64_t>::max();
}
void add_to_arrival(ShortArrivals<std::uint32_t>& a, unsigned slot, std::int64_t by) {
    a.packed[slot] += static_cast<std::uint64_t>(by) << 32;
}
void add_to_arrival(ShortArrivals<std::uint64_t>& a, unsigned slot, std::int64_t by) {
    a.total[slot] += static_cast<std::uint64_t>(by);
}
void flip_arrival_step(ShortArrivals<std::uint32_t>& a, unsigned slot) { a.packed[slot] ^= 1; }
void flip_arrival_step(ShortArrivals<std::uint64_t>& a, unsigned slot) { a.step[slot] ^= 1; }

// Everything a run carries counts: the same state with any one compared value changed is
// not the same course, while every cost shifted alike is, by that shift. One change for each
// value a comparison beside a carried struct looks at (reach.h, arrivals.h, source_chains.h,
// parse.h, handoff.h): drop any one comparison and its change passes for the same course.
template <typename Cost>
void check_every_carried_value_counts() {
    using State = Snapshot<Cost>;
    using Change = std::function<bool(State&)>;  // false where it has nothing to change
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
    auto waiting_source = [](State& s) -> Source<Cost>* {
        auto& waiting = s.frontier.chains.waiting;
        for (unsigned slot = 0; slot < waiting.classes.size(); ++slot)
            if (waiting.classes[slot] != 0)
                return &waiting.sources[slot][static_cast<unsigned>(std::countr_zero(waiting.classes[slot]))];
        return nullptr;
    };
    auto has_far = [](const State& s) { return s.frontier.chains.far.total != std::numeric_limits<Cost>::max(); };
    const std::pair<const char*, Change> changes[] = {
        // The finder (reach.h, parse.h)
        {"a match end",
         [&](State& s) {
             const int cls = live_class(s);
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
             return cls >= 0 && (s.reach.end[cls] = s.node + kMinCopyLength, true);
         }},
        {"the ends moved at the last position", [](State& s) { return ++s.reach.changes, true; }},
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
        {"the waiting classes", [](State& s) { return s.frontier.chains.waiting.classes[s.node % kWaitingSlots] ^= 1, true; }},
        {"a waiting source's cost",
         [&](State& s) {
             auto* source = waiting_source(s);
             return source != nullptr && (++source->cost, true);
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
             return chain != nullptr && (--chain->back, true);
         }},
        {"a chain's groups in use", [](State& s) { return ++s.frontier.chains.chain[0].groups_in_use, true; }},
        {"a group's first source",
         [&](State& s) {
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
        {"the best far offer's source", [&](State& s) { return has_far(s) && (++s.frontier.chains.far.at, true); }},
        {"the best far offer's distance",
         [&](State& s) { return has_far(s) && (s.frontier.chains.far.distance ^= 1, true); }},
        {"the best far offer's end", [](State& s) { return ++s.frontier.chains.far.valid_until, true; }},
        {"the best far offer's long step listed",
         [](State& s) {
             auto& far = s.frontier.chains.far;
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
    for (Position node = 1000; node < content.size(); node += 997) {
        sweep_nodes(content, finder, *frontier, node - 997, node, StepsOut{steps.data(), long_sources});
        const State same = take_snapshot(node, finder, *frontier, long_sources);
        ASSERT_EQ(same_course(finder, *frontier, long_sources, same), std::optional<std::int64_t>{0});
        State shifted = same;
        shifted.frontier.cost -= 5;
        shifted.frontier.previous_cost -= 5;
        for (unsigned slot = 0; slot <= kShortCopyMask; ++slot)
            if (has_arrival(shifted.frontier.arrivals, slot)) add_to_arrival(shifted.frontier.arrivals, slot, -5);
        for (auto& chain : shifted.frontier.chains.chain) {
            for (std::uint32_t i = chain.front; i != chain.back; ++i) chain_at(chain, i).cost -= 5;
            if (chain.far_at != kNoPosition) chain.far_total -= 5;
        }
        for (auto& slot : shifted.frontier.chains.waiting.sources)
            for (auto& source : slot) source.cost -= 5;
        if (has_far(shifted)) shifted.frontier.chains.far.total -= 5;
        EXPECT_EQ(same_course(finder, *frontier, long_sources, shifted), std::optional<std::int64_t>{5})
            << "node " << node;
        for (std::size_t i = 0; i < std::size(changes); ++i) {
            State changed = same;
            if (!changes[i].second(changed)) continue;
            ++applied[i];
            EXPECT_FALSE(same_course(finder, *frontier, long_sources, changed).has_value())
                << changes[i].first << ", node " << node;
        }
    }
    for (std::size_t i = 0; i < std::size(changes); ++i) EXPECT_GT(applied[i], 0u) << changes[i].first;
}

TEST(Handoff, SeesAnyOneDifferenceInWhatTheRunCarries) { check_every_carried_value_counts<std::uint32_t>(); }

TEST(Handoff, SeesAnyOneDifferenceWithWideCosts) { check_every_carried_value_counts<std::uint64_t>(); }

// Segments begin where no match runs on: a long run of one byte stays whole, and a cut
// inside a long repeat moves past its end.
TEST(Handoff, SegmentsBeginWhereNoMatchRunsOn) {
    std::mt19937 random(13);
    const SegmentPlan plan{4, 0, 64, 4096};
    EXPECT_EQ(segment_starts(Bytes(1 << 20, 0), plan), std::vector<Position>{0});

    const Bytes mixed = mixed_content(random, 1 << 20);
    EXPECT_EQ(segment_starts(mixed, plan), (std::vector<Position>{0, 1 << 18, 2 << 18, 3 << 18}));

    // A repeat at distance 300 from before the second cut to 40000 bytes past it.
    Bytes repeat = mixed;
    for (Position p = (1 << 18) - 1000; p < (1 << 18) + 40000; ++p) repeat[p] = repeat[p - 300];
    const std::vector<Position> starts = segment_starts(repeat, plan);
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_GT(starts[1], (1u << 18) + 40000 - 4096);
    EXPECT_LT(starts[1], (1u << 18) + 40000 + (1 << 14));
    EXPECT_TRUE(quiet_at(repeat, starts[1], 4096));
}

// Steps that would lead the trace back out of the content are refused, not followed: the
// stream is sized by the parse's bits and written without further checks.
TEST(TraceBack, RefusesStepsThatLeaveTheContent) {
    struct Case {
        const char* name;
        std::vector<Step> steps;  // nodes 0..n
        std::vector<LongSource> long_sources;
    };
    const Case cases[] = {
        {"a copy longer than the way back", {0, 0, 0, static_cast<Step>(pack_step(5, 1))}, {}},
        {"a long copy with no source listed", {0, 0, 0, kLongCopy}, {}},
        {"a long copy whose source comes later", {0, 0, 0, kLongCopy}, {{4, 0, 1}}},
        {"a long copy from beyond its node", {0, 0, 0, kLongCopy}, {{3, 3, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parse parse;
        parse.steps = allocate_steps(c.steps.size(), kPlainMemory);
        std::copy(c.steps.begin(), c.steps.end(), parse.steps.get());
        parse.long_sources = c.long_sources;
        EXPECT_THROW(trace_back(parse, static_cast<Position>(c.steps.size() - 1)), InternalFault);
    }
}

}  // namespace
}  // namespace norvak::pack
