// Where a decoded stream ends, and whether a file ends with it: a save as a writer leaves it
// does, a plain file that merely begins like a stream seldom does.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec/packed_stream.h"
#include "support/contents.h"
#include "support/expand_checks.h"
#include "support/stream_builder.h"

namespace norvak {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct EndCase {
    std::string name;
    Bytes stream;
    std::uint64_t end;  // the bytes up to the last one the content comes from
};

std::vector<EndCase> end_cases() {
    return {
        {"abc as literals: 27 bits", {0x03, 0, 0, 0, 0xc2, 0x88, 0x19, 0x03}, 8},
        {"eleven A as a literal and a copy: 19 bits", {0x0b, 0, 0, 0, 0x82, 0xc2, 0x05, 0x00}, 7},
        {"a last copy past the content: 16 bits", test::StreamBuilder().literal('x').copy(1, 4).stream(3), 6},
        {"bytes after the stream's last word", {0x03, 0, 0, 0, 0xc2, 0x88, 0x19, 0x03, 1, 2, 3, 4}, 8},
        {"empty", {0, 0, 0, 0}, 4},
        {"empty with a padding word", {0, 0, 0, 0, 0, 0, 0, 0}, 4},
        {"five stored bytes", {0xfb, 0xff, 0xff, 0xff, 1, 2, 3, 4, 5, 6}, 9},
    };
}

TEST(StreamEnd, IsTheByteThatHoldsTheLastTokenBit) {
    for (const EndCase& c : end_cases()) {
        const test::Expanded expanded = test::expand_exact(c.stream);
        ASSERT_EQ(expanded.result.status, ExpandStatus::ok) << c.name;
        EXPECT_EQ(expanded.result.stream_size, c.end) << c.name;
    }
}

// The stream of eleven A ends in its file's fourth byte after the header.
TEST(StreamEnd, AFileEndsWithItsStreamWhenNoMoreThanItsLastWordFollows) {
    const ExpandResult eleven = test::expand_exact(end_cases()[1].stream).result;
    struct Size {
        std::uint64_t file_size;
        bool ends;
    };
    for (const Size& s : {Size{7, true}, Size{8, true}, Size{10, true}, Size{11, false}, Size{12, false},
                          Size{4096, false}, Size{6, false}})
        EXPECT_EQ(ends_with_stream(eleven, s.file_size), s.ends) << s.file_size;
    const ExpandResult damaged = test::expand_exact(test::StreamBuilder().literal('x').stream(5)).result;
    ASSERT_NE(damaged.status, ExpandStatus::ok);
    EXPECT_FALSE(ends_with_stream(damaged, 8));
}

// Whatever the writers make is taken whole, and a word more is not.
TEST(StreamEnd, WritersLeaveFilesThatEndWithTheirStream) {
    std::vector<Bytes> contents = test::small_contents();
    contents.push_back(test::save_like(70000));
    contents.push_back(test::text_like(5000));
    for (const Bytes& content : contents) {
        for (const Bytes& stream : {pack_stream(content), write_literal_stream(content)}) {
            const ExpandResult result = test::expand_exact(stream).result;
            ASSERT_EQ(result.status, ExpandStatus::ok) << content.size();
            EXPECT_TRUE(ends_with_stream(result, stream.size())) << content.size() << " bytes";
            EXPECT_FALSE(ends_with_stream(result, stream.size() + kWordBytes)) << content.size() << " bytes";
        }
    }
}

}  // namespace
}  // namespace norvak
