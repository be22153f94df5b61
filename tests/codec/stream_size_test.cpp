// How far a reader may have to read: no stream a header allows is longer, so stopping there
// never changes a result.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/packed_stream.h"
#include "support/stream_builder.h"

namespace norvak {
namespace {

// n - 1 literals, then the costliest copy there is: the farthest class, and a length code
// that is all ones up to width 30 and ends in the widest field a reader accepts.
std::vector<std::uint8_t> longest_stream(std::int32_t n) {
    test::StreamBuilder builder;
    for (std::int32_t i = 0; i + 1 < n; ++i) builder.literal(static_cast<std::uint8_t>(i * 7));
    builder.bits(1, 1).bits(7, 3).bits(255, 8);
    for (unsigned width = 2; width < 31; ++width) builder.bits((std::uint64_t{1} << width) - 1, width);
    builder.bits(0, 31);
    return builder.stream(n);
}

TEST(StreamSize, NoStreamOfAHeaderIsLongerThanItsLongestSize) {
    for (std::int32_t n : {1, 2, 9, 511, 4097}) {
        const std::vector<std::uint8_t> stream = longest_stream(n);
        EXPECT_EQ(longest_stream_size(n), stream.size()) << n;
        EXPECT_GE(longest_stream_size(n), literal_stream_size(static_cast<std::uint64_t>(n))) << n;
    }
}

TEST(StreamSize, LongestStreamDecodesWhenReadOnlySoFar) {
    // 511 literals first, so the farthest copy reaches content.
    const std::vector<std::uint8_t> stream = longest_stream(512);
    std::vector<std::uint8_t> content(512);
    const std::size_t readable = static_cast<std::size_t>(longest_stream_size(512));
    ExpandResult result = expand_stream(std::span(stream).first(readable), content);
    EXPECT_EQ(result.status, ExpandStatus::ok);
    EXPECT_EQ(content[511], content[511 - 510]);
}

TEST(StreamSize, EmptyAndStoredModesNeedTheirBytesExactly) {
    EXPECT_EQ(longest_stream_size(0), 9u);  // the header, a padding word, and one byte to judge by
    EXPECT_EQ(longest_stream_size(-5), 9u);
    EXPECT_EQ(longest_stream_size(INT32_MIN), 4u + (std::uint64_t{1} << 31));
}

}  // namespace
}  // namespace norvak
