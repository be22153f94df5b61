// The match finder against brute force: at every position its reach is the longest match of
// every distance class.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "codec/pack/match_finder.h"
#include "codec/packed_stream.h"
#include "support/contents.h"

namespace norvak::pack {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MatchFinder, ReachesTheLongestMatchOfEveryClass) {
    for (const Bytes& content : test::small_contents()) {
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

}  // namespace
}  // namespace norvak::pack
