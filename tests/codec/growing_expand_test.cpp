// The growing output: what it asks for, for honest and for lying headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "codec/growing_expand.h"
#include "support/stream_builder.h"

namespace {

using norvak::expand_growing;
using norvak::ExpandStatus;
using norvak::test::StreamBuilder;
using Bytes = std::vector<std::uint8_t>;

// Hands out zeroed buffers and remembers every capacity asked for.
struct RecordingGrower {
    std::vector<std::size_t> requests;
    Bytes buffer;
    std::optional<std::span<std::uint8_t>> operator()(std::size_t capacity) {
        requests.push_back(capacity);
        buffer.assign(capacity, 0);
        return std::span<std::uint8_t>(buffer);
    }
};

// A run of 'z' as one literal and copies of 26 bytes: about 15 content bytes per stream byte.
Bytes run_stream(std::size_t copies, std::int32_t announced) {
    StreamBuilder builder;
    builder.literal('z');
    for (std::size_t i = 0; i < copies; ++i) builder.copy(1, 26);
    return builder.stream(announced);
}

// What a caller of expand_growing sees for honest and lying headers: no request beyond the
// announced size, each at most twice the one before, and, once the stream expands, a last
// buffer that holds exactly the content. A lying header costs at most 16 bytes per input byte
// or 64 KiB, and an honest stream that expands up to 16-fold is done in one pass.
TEST(GrowingExpand, AsksForBoundedStepsThatEndAtTheContent) {
    struct Case {
        const char* name;
        Bytes stream;
        ExpandStatus status;
        std::size_t most_requests;
    };
    const Bytes literals_1mib = StreamBuilder().literals(Bytes(1 << 20, 'q')).stream(0x7fffffff);
    const Case cases[] = {
        {"empty", StreamBuilder().stream(0), ExpandStatus::ok, 1},
        {"small content", StreamBuilder().literals(Bytes(1000, 'a')).stream(1000), ExpandStatus::ok, 1},
        {"15-fold over 64 KiB", run_stream(8000, 1 + 8000 * 26), ExpandStatus::ok, 1},
        {"long run from a few bytes", StreamBuilder().literal('z').copy(1, 2999999).stream(3000000), ExpandStatus::ok,
         8},
        {"lying header on a tiny input", StreamBuilder().literals({'a', 'b'}).stream(0x7fffffff),
         ExpandStatus::truncated, 1},
        {"lying header on 1 MiB of literals", literals_1mib, ExpandStatus::truncated, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t announced = norvak::announced_content_size(c.stream).value_or(0);
        RecordingGrower grower;
        const std::optional<norvak::ExpandResult> result = expand_growing(c.stream, std::ref(grower));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        ASSERT_FALSE(grower.requests.empty());
        EXPECT_LE(grower.requests.size(), c.most_requests);
        EXPECT_LE(grower.requests.front(), std::max<std::uint64_t>(64 * 1024, 16 * c.stream.size()));
        for (std::size_t i = 0; i < grower.requests.size(); ++i) {
            EXPECT_LE(grower.requests[i], announced) << "request " << i;
            if (i == 0) continue;
            EXPECT_GT(grower.requests[i], grower.requests[i - 1]) << "request " << i;
            EXPECT_LE(grower.requests[i], 2 * grower.requests[i - 1]) << "request " << i;
        }
        if (c.status == ExpandStatus::ok) {
            EXPECT_EQ(grower.requests.back(), announced);
            EXPECT_EQ(result->content_size, announced);
        }
    }
}

TEST(GrowingExpand, LyingHeaderNeverGetsItsSize) {
    RecordingGrower grower;
    const Bytes stream = StreamBuilder().literals({'a', 'b'}).stream(0x7fffffff);
    std::optional<norvak::ExpandResult> result = expand_growing(stream, std::ref(grower));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, ExpandStatus::truncated);
    EXPECT_EQ(grower.requests, std::vector<std::size_t>{64 * 1024});
}

TEST(GrowingExpand, LargeExpansionDoublesUntilItFits) {
    RecordingGrower grower;
    const std::size_t content_size = 300000;
    const Bytes stream = StreamBuilder().literal('z').copy(1, content_size - 1).stream(content_size);
    std::optional<norvak::ExpandResult> result = expand_growing(stream, std::ref(grower));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, ExpandStatus::ok);
    EXPECT_EQ(grower.requests, (std::vector<std::size_t>{65536, 131072, 262144, 300000}));
    EXPECT_EQ(grower.buffer, Bytes(content_size, 'z'));
}

TEST(GrowingExpand, FailedAllocationStops) {
    int calls = 0;
    auto failing = [&calls](std::size_t) -> std::optional<std::span<std::uint8_t>> {
        ++calls;
        return std::nullopt;
    };
    const Bytes stream = StreamBuilder().literal('a').stream(1);
    EXPECT_FALSE(expand_growing(stream, failing));
    EXPECT_EQ(calls, 1);
}

}  // namespace
