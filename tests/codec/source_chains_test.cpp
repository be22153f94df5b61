// The arrivals and source chains against every copy of 12 bytes and more from every source.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "codec/pack/parse.h"
#include "codec/pack/source_chains.h"
#include "codec/packed_stream.h"
#include "support/plain_memory.h"

namespace norvak::pack {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::kPlainMemory;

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
            WaitingPosition<Cost>& position = chains.waiting.positions[p % kWaitingSlots];
            position.end[cls] = source.end;
            position.distance[cls] = source.distance;
            position.cost = source.cost;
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

}  // namespace
}  // namespace norvak::pack
