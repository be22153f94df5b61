// The literal writer against the tests' own bit writer, for each kernel this processor has: whole
// streams, streams fed in chunks, and pieces written alone at their offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codec/literal_kernels.h"
#include "codec/packed_stream.h"
#include "support/contents.h"
#include "support/expand_checks.h"
#include "support/literal_sizes.h"
#include "support/stream_builder.h"

namespace norvak {
namespace {

using test::bytes_of;
using test::random_bytes;

std::vector<std::uint8_t> literal_stream_by_builder(const std::vector<std::uint8_t>& content) {
    return test::StreamBuilder().literals(content).stream(static_cast<std::int32_t>(content.size()));
}

TEST(LiteralWriter, KnownStreams) {
    EXPECT_EQ(write_literal_stream(bytes_of("abc")),
              (std::vector<std::uint8_t>{0x03, 0x00, 0x00, 0x00, 0xc2, 0x88, 0x19, 0x03}));
    EXPECT_EQ(write_literal_stream({}), (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x00}));
}

TEST(LiteralWriter, StreamSizeFollowsNineBitsPerByte) {
    for (const test::LiteralSize& size : test::literal_sizes())
        EXPECT_EQ(literal_stream_size(size.content), size.stream) << size.content;
}

// The tests below run once for each way of writing groups this machine has.
class LiteralKernelTest : public ::testing::TestWithParam<LiteralKernel> {
protected:
    void SetUp() override {
        if (!literal_kernel_available(GetParam())) GTEST_SKIP() << "this processor lacks the kernel";
        before_ = use_literal_kernel(GetParam());
    }
    void TearDown() override { use_literal_kernel(before_); }

private:
    LiteralKernel before_ = LiteralKernel::portable;
};

// Every size around the 8-byte groups and the 32-byte period of word alignment, plus larger
// ones, against the test's own bit writer, and back through the expander.
TEST_P(LiteralKernelTest, MatchesIndependentBitWriterAndRoundTrips) {
    std::vector<std::size_t> sizes;
    for (std::size_t n = 0; n <= 80; ++n) sizes.push_back(n);
    for (std::size_t n : {255u, 1000u, 4099u, 65536u + 7u, 300001u}) sizes.push_back(n);
    for (std::size_t n : sizes) {
        const auto content = random_bytes(n, n);
        const auto stream = write_literal_stream(content);
        ASSERT_EQ(stream.size(), literal_stream_size(n)) << n;
        ASSERT_EQ(stream, literal_stream_by_builder(content)) << n;
        const auto expanded = test::expand_exact(stream);
        ASSERT_EQ(expanded.result.status, ExpandStatus::ok) << n;
        ASSERT_EQ(expanded.output, content) << n;
    }
}

TEST_P(LiteralKernelTest, ExtremeByteValuesSurviveEveryAlignment) {
    // All-ones bytes next to zero flags are where a shifted or masked bit would show.
    for (std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xff}, std::uint8_t{0x80}, std::uint8_t{0x01}}) {
        const std::vector<std::uint8_t> content(77, fill);
        EXPECT_EQ(write_literal_stream(content), literal_stream_by_builder(content)) << int{fill};
    }
}

// The streaming state, fed in pieces, must produce the same stream as the one-shot writer,
// return whole words only, and stay inside max_written_literal_bytes for every piece.
TEST_P(LiteralKernelTest, ChunkedPackingEqualsWholeStream) {
    const auto content = random_bytes(20000, 7);
    const auto expected = write_literal_stream(content);
    const std::vector<std::vector<std::size_t>> chunk_patterns = {
        {1}, {3}, {4}, {7}, {11}, {12}, {13}, {31}, {32}, {33}, {1, 12, 5, 40, 3, 100, 9}, {4096}, {65536},
    };
    for (const auto& pattern : chunk_patterns) {
        std::vector<std::uint8_t> stream(kSizeHeaderBytes);
        write_size_header(static_cast<std::uint32_t>(content.size()), stream.data());
        LiteralWriter state;
        std::size_t offset = 0;
        for (std::size_t round = 0; offset < content.size(); ++round) {
            const std::size_t size = std::min(pattern[round % pattern.size()], content.size() - offset);
            const std::size_t room = max_written_literal_bytes(size);
            std::vector<std::uint8_t> out(room + test::kGuardBytes, test::kGuardByte);
            const std::size_t written = write_literals(state, std::span(content).subspan(offset, size), out.data());
            ASSERT_EQ(written % kWordBytes, 0u);
            ASSERT_LE(written, room);
            for (std::size_t i = room; i < out.size(); ++i) ASSERT_EQ(out[i], test::kGuardByte) << "wrote past room";
            ASSERT_LT(state.pending_bits, kWordBits);
            stream.insert(stream.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written));
            offset += size;
        }
        std::uint8_t last[kWordBytes];
        const std::size_t tail = finish_literals(state, last);
        stream.insert(stream.end(), last, last + tail);
        EXPECT_EQ(stream, expected) << "first chunk size " << pattern[0];
    }
}

// Pieces written on their own, each into exactly the room the stream has for it at
// literal_stream_offset, make the whole stream; the whole stream fits its exact size too.
// The room is an allocation of exactly that size, so a sanitizer sees any write past it,
// and guard bytes show one elsewhere.
TEST_P(LiteralKernelTest, PiecesWriteExactlyTheirPartOfTheStream) {
    for (std::size_t n : {0u, 1u, 7u, 31u, 32u, 33u, 95u, 96u, 1000u, 4099u}) {
        const auto content = random_bytes(n, n + 1);
        const auto expected = write_literal_stream(content);
        ASSERT_EQ(expected, literal_stream_by_builder(content)) << n;

        const std::size_t stream_size = static_cast<std::size_t>(literal_stream_size(n));
        std::vector<std::uint8_t> whole(stream_size + test::kGuardBytes, test::kGuardByte);
        write_literal_stream(content, whole.data());
        for (std::size_t i = stream_size; i < whole.size(); ++i) ASSERT_EQ(whole[i], test::kGuardByte) << n;
        whole.resize(stream_size);
        ASSERT_EQ(whole, expected) << n;

        for (std::size_t piece_size : {32u, 64u, 96u, 4096u}) {
            std::vector<std::uint8_t> stream(kSizeHeaderBytes);
            write_size_header(static_cast<std::uint32_t>(n), stream.data());
            for (std::size_t offset = 0; offset < n; offset += piece_size) {
                const std::size_t size = std::min(piece_size, n - offset);
                const std::size_t start = static_cast<std::size_t>(literal_stream_offset(offset));
                const std::size_t end =
                    offset + size == n ? stream_size : static_cast<std::size_t>(literal_stream_offset(offset + size));
                ASSERT_EQ(start, stream.size()) << n << " at " << offset;
                const auto room = std::make_unique<std::uint8_t[]>(end - start);
                const std::size_t written = write_literal_piece(std::span(content).subspan(offset, size), room.get());
                ASSERT_EQ(written, end - start) << n << " at " << offset;
                stream.insert(stream.end(), room.get(), room.get() + written);
            }
            EXPECT_EQ(stream, expected) << n << " in pieces of " << piece_size;
        }
    }
}

TEST(LiteralWriter, PieceOffsetsFollowNineWordsPerThirtyTwoBytes) {
    EXPECT_EQ(literal_stream_offset(0), kSizeHeaderBytes);
    EXPECT_EQ(literal_stream_offset(32), kSizeHeaderBytes + 36);
    EXPECT_EQ(literal_stream_offset(256 * 1024), kSizeHeaderBytes + 256 * 1024 / 8 * 9);
    // A stream that ends on a piece boundary ends where the next piece would start.
    for (std::uint64_t size : {32u, 64u, 262144u})
        EXPECT_EQ(literal_stream_offset(size), literal_stream_size(size)) << size;
}

TEST(LiteralWriter, FinishWritesNothingOnAWordBoundary) {
    const auto content = random_bytes(64, 3);  // 576 bits: 18 whole words
    LiteralWriter state;
    std::vector<std::uint8_t> out(max_written_literal_bytes(content.size()));
    EXPECT_EQ(write_literals(state, content, out.data()), 72u);
    std::uint8_t last[kWordBytes];
    EXPECT_EQ(finish_literals(state, last), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kernels, LiteralKernelTest, ::testing::Values(LiteralKernel::portable, LiteralKernel::avx2),
                         [](const auto& test_info) {
                             return test_info.param == LiteralKernel::avx2 ? "avx2" : "portable";
                         });

}  // namespace
}  // namespace norvak
