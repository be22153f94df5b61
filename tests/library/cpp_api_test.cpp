// The C++ API through the shared library: results, reasons and round trips.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "norvak/norvak.hpp"
#include "support/damaged_streams.h"
#include "support/stream_builder.h"

namespace {

using norvak::test::bytes_of;
using norvak::test::StreamBuilder;
using Bytes = std::vector<std::uint8_t>;

// A successful Result converts to true, with Status::ok and an empty reason; the reason is
// streamed into the assertion message, so a failure shows why decoding stopped.
TEST(CppApi, DecodeGivesTheContent) {
    norvak::Result result = norvak::decode(Bytes{0x06, 0, 0, 0, 0x82, 0x08, 0x45, 0x01});
    ASSERT_TRUE(result) << result.reason();
    EXPECT_EQ(result.status(), norvak::Status::ok);
    EXPECT_EQ(result.reason(), "");
    EXPECT_EQ(result.bytes(), bytes_of("ABABAB"));

    // Header 3 with a final copy making 5 bytes: the surplus is not content.
    EXPECT_EQ(norvak::decode(StreamBuilder().literal('x').copy(1, 4).stream(3)).bytes(), bytes_of("xxx"));
}

TEST(CppApi, RoundTrips) {
    Bytes all_bytes;
    // Each byte value from 0 to 255 appears once, so this content has no repeat to pack and its
    // bound of 300 leaves room for little more than the bytes themselves.
    for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<std::uint8_t>(b));
    Bytes text;
    for (int i = 0; i < 300; ++i) {
        // Lines share their text and differ only in two numbers; for example, i = 8 gives "[ship
        // 1] beer=296\n", since 8 % 7 is 1 and 8 * 37 % 500 is 296.
        std::string line = "[ship " + std::to_string(i % 7) + "] beer=" + std::to_string(i * 37 % 500) + "\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    // Each content, with the most bytes its smallest stream may take: repeats must be found.
    const std::vector<std::pair<Bytes, std::size_t>> contents = {
        {{}, 4}, {{0x7f}, 8}, {all_bytes, 300}, {Bytes(100000, 0), 64}, {Bytes(10000, 'r'), 64}, {text, 2000}};
    for (const auto& [content, packed_at_most] : contents) {
        // Failures inside the loop carry the content size, which tells the six cases apart.
        SCOPED_TRACE(content.size());
        norvak::Result encoded = norvak::encode(content);
        norvak::Result packed = norvak::pack(content);
        ASSERT_TRUE(encoded && packed);
        // The encoded size must be exactly what norvak_encoded_size gives from the length alone,
        // while the packed size is only bounded, by the encoded size and by the case's own limit.
        EXPECT_EQ(encoded.bytes().size(), norvak_encoded_size(content.size()));
        EXPECT_LE(packed.bytes().size(), encoded.bytes().size());
        EXPECT_LE(packed.bytes().size(), packed_at_most);
        // Both the encoded and the packed streams must decode back to the same content.
        EXPECT_EQ(norvak::decode(encoded.bytes()).bytes(), content);
        EXPECT_EQ(norvak::decode(packed.bytes()).bytes(), content);
    }
}

TEST(CppApi, DamagedStreamsGiveStatusAndReason) {
    for (const auto& damaged : norvak::test::damaged_streams()) {
        SCOPED_TRACE(damaged.name);
        norvak::Result result = norvak::decode(damaged.stream);
        EXPECT_FALSE(result);
        // The C status of the same stream, which names the same damage.
        std::size_t size = 0;
        std::uint8_t* out = nullptr;
        // The C++ and C statuses are compared as ints, so the two enumerations must keep the same
        // value for each kind of damage.
        EXPECT_EQ(static_cast<int>(result.status()),
                  static_cast<int>(norvak_decode_alloc(damaged.stream.data(), damaged.stream.size(), &out, &size)));
        // out is handed to norvak_free whatever status the C call returned.
        norvak_free(out);
        // Besides matching the expected text, every damage kind must give a reason that is not
        // empty and content that is empty.
        EXPECT_EQ(result.reason(), damaged.reason);
        EXPECT_FALSE(result.reason().empty());
        EXPECT_TRUE(result.bytes().empty());
    }
}

// Reasons carry the numbers involved: the 1000 from the header and the 4-byte minimum length.
TEST(CppApi, ReasonsNameTheSizes) {
    EXPECT_EQ(norvak::decode(StreamBuilder().literal('a').stream(1000)).reason(),
              "it ends before all 1000 bytes are decoded");
    EXPECT_EQ(norvak::decode(Bytes{1, 2}).reason(), "it is shorter than 4 bytes");
}

TEST(CppApi, HostileHeaderFailsWithoutTakingItsWord) {
    // Claims 2 GiB - 1 from a few bytes: must fail as truncated, not as out of memory.
    norvak::Result result = norvak::decode(StreamBuilder().literals({'a', 'b', 'c'}).stream(0x7fffffff));
    EXPECT_EQ(result.status(), norvak::Status::truncated);
}

TEST(CppApi, DecodeWithALimit) {
    const Bytes stream = norvak::pack(bytes_of("limit limit limit")).bytes();
    // "limit limit limit" is 17 bytes, so a limit of 17 lets it through and 16 refuses it; the
    // limit is inclusive.
    EXPECT_EQ(norvak::decode(stream, 17).bytes(), bytes_of("limit limit limit"));
    norvak::Result refused = norvak::decode(stream, 16);
    EXPECT_EQ(refused.status(), norvak::Status::content_over_limit);
    EXPECT_EQ(refused.reason(), "its content is larger than the limit allowed");
    EXPECT_TRUE(refused.bytes().empty());
}

TEST(CppApi, ContentSize) {
    EXPECT_EQ(norvak::content_size(Bytes{0x2a, 0, 0, 0}), 42u);
    EXPECT_EQ(norvak::content_size(Bytes{0xfe, 0xff, 0xff, 0xff}), 2u);
    EXPECT_EQ(norvak::content_size(Bytes{0, 0, 0, 0}), 0u);
    // Fewer than 4 bytes give no size at all, as opposed to a size of zero.
    EXPECT_EQ(norvak::content_size(Bytes{0x2a, 0, 0}), std::nullopt);
}

TEST(CppApi, LookAtStart) {
    const Bytes text = {'H', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd'};
    EXPECT_EQ(norvak::look_at_start(text, text.size()), norvak::Status::copy_before_start);
    EXPECT_EQ(norvak::look_at_start(Bytes{0xfb, 0xff, 0xff, 0xff, 1}, 5), norvak::Status::stored_truncated);
    EXPECT_EQ(norvak::look_at_start(Bytes{3, 0, 0, 0, 0xc2, 0x88, 0x19, 0x03}, 8), norvak::Status::ok);
    // The test requires a look_at_start_size of at least 512 bytes.
    EXPECT_GE(norvak::look_at_start_size(), 512u);
}

TEST(CppApi, ContentOf2GiBIsRefused) {
    // Where size_t can not hold 2^31, a span of that length can not be built.
    if constexpr (std::numeric_limits<std::size_t>::max() <= 0x7fffffffu) GTEST_SKIP() << "size_t too narrow";
    const std::uint8_t byte = 0;
    // 0x80000000 is 2^31 bytes, the smallest size of 2 GiB, so both calls must refuse it from its
    // length alone.
    const std::span<const std::uint8_t> huge(&byte, std::size_t{0x80000000u});  // never read
    for (const norvak::Result& result : {norvak::encode(huge), norvak::pack(huge)}) {
        EXPECT_EQ(result.status(), norvak::Status::content_too_large);
        EXPECT_EQ(result.reason(), "content of 2 GiB or more can not be packed");
    }
}

}  // namespace
