// The packer's pieces one by one against brute force: the match finder's reach against the
// longest match of every distance, the arrivals and source chains against every copy of 12
// bytes and more from every source, and the wide cost sums against the narrow ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "codec/pack/match_finder.h"
#include "codec/pack/packer.h"
#include "codec/pack/parse.h"
#include "codec/pack/source_chains.h"
#include "codec/packed_stream.h"
#include "support/exhaustive_optimum.h"
#include "support/reference_expander.h"

namespace norvak::pack {
namespace {

using Bytes = std::vector<std::uint8_t>;

const PackMemory kPlainMemory{[](std::size_t bytes) { return ::operator new(bytes); },
                              [](void* memory, std::size_t) noexcept { ::operator delete(memory); }};

// Runs of one byte (some of equal length with equal tails), copies of earlier stretches at
// every distance, and noise from a small alphabet.
Bytes mixed_content(std::mt19937& random, std::size_t size) {
    Bytes content;
    while (content.size() < size) {
        switch (random() % 5) {
        case 0:
            content.insert(content.end(), 1 + random() % 40, static_cast<std::uint8_t>(random() % 3));
            content.push_back(static_cast<std::uint8_t>('t' + random() % 2));
            break;
        case 1:
        case 2:
            if (!content.empty()) {
                const std::size_t distance = 1 + random() % std::min<std::size_t>(content.size(), 600);
                for (std::size_t i = 1 + random() % 60; i > 0; --i)
                    content.push_back(content[content.size() - distance]);
                break;
            }
            [[fallthrough]];
        default:
            for (std::size_t i = 1 + random() % 6; i > 0; --i)
                content.push_back(static_cast<std::uint8_t>(random() % 4));
        }
    }
    content.resize(size);
    return content;
}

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
            chains.waiting.sources[p % 16][cls] = source;
            chains.waiting.classes[p % 16] |= static_cast<std::uint8_t>(1u << cls);
            offered.push_back({cls, source});
        }
        const Position node = p + 1;
        join_chains(chains, node, arrivals);
        const Cost found = take_cheapest_way(node, std::numeric_limits<Cost>::max(), arrivals, chains, parse);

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

}  // namespace
}  // namespace norvak::pack
