// The size header: little-endian bytes read back as a signed count, and the content size it
// announces in each mode.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "codec/packed_stream.h"
#include "support/size_headers.h"

namespace norvak {
namespace {

// One row: the value written, the four bytes it must become (least significant first), and the
// signed count those bytes read back as.
struct HeaderCase {
    std::uint32_t written;
    std::array<std::uint8_t, 4> bytes;
    std::int32_t read_back;
};

TEST(SizeHeader, IsLittleEndianAndSigned) {
    // The last two rows show the sign: 0x80000000 reads back as INT32_MIN and 0xfffffffb as -5,
    // the two's-complement reading of the same bytes.
    const HeaderCase cases[] = {
        {0, {0x00, 0x00, 0x00, 0x00}, 0},
        {3, {0x03, 0x00, 0x00, 0x00}, 3},
        {0x12345678, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {0x7fffffff, {0xff, 0xff, 0xff, 0x7f}, 0x7fffffff},
        {0x80000000, {0x00, 0x00, 0x00, 0x80}, INT32_MIN},
        {0xfffffffb, {0xfb, 0xff, 0xff, 0xff}, -5},
    };
    for (const auto& c : cases) {
        std::array<std::uint8_t, 4> out{};
        write_size_header(c.written, out.data());
        EXPECT_EQ(out, c.bytes) << c.written;
        // Reads the expected bytes rather than `out`, so reading is checked apart from writing.
        EXPECT_EQ(read_size_header(c.bytes.data()), c.read_back) << c.written;
    }
}

TEST(SizeHeader, AnnouncedContentSizeCoversEveryMode) {
    // The stream's size is printed on failure to tell the cases apart.
    for (const test::SizeHeaderCase& c : test::size_header_cases())
        EXPECT_EQ(announced_content_size(c.stream), c.content_size) << c.stream.size();
}

}  // namespace
}  // namespace norvak
