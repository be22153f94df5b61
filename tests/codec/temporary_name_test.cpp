// The name of the new file written beside an output: within a folder entry's limit, and
// cut where a character starts, since a file system that checks names (exFAT) refuses
// half a character.
#include <gtest/gtest.h>

#include <string>

#include "platform/output_name.h"

namespace norvak::platform {
namespace {

// Whether `text` ends with a whole UTF-8 character.
bool ends_whole(const std::string& text) {
    std::size_t start = text.size();
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xc0) == 0x80) --start;
    if (start == 0) return text.empty();
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
    return text.size() - (start - 1) == length;
}

TEST(TemporaryName, LongNamesAreCutAtACharacterBoundary) {
    const std::string chinese = "\xe8\x88\xaa";    // 航, 3 bytes
    const std::string emoji = "\xf0\x9f\x9a\xa2";  // a ship, 4 bytes
    for (const std::string& unit : {chinese, emoji, std::string("n")}) {
        for (const std::string& lead : {std::string(), std::string("a"), std::string("ab")}) {
            std::string target = lead;
            while (target.size() < 260) target += unit;
            const std::string name = temporary_name(target);
            ASSERT_EQ(name.front(), '.');
            const std::size_t suffix = name.rfind(".norvak-");
            ASSERT_NE(suffix, std::string::npos);
            EXPECT_EQ(name.size() - suffix, 14u);
            const std::string kept = name.substr(1, suffix - 1);
            EXPECT_EQ(target.compare(0, kept.size(), kept), 0);
            EXPECT_TRUE(ends_whole(kept)) << unit.size() << " " << lead.size();
            EXPECT_GT(kept.size(), 196u);
            EXPECT_LE(name.size(), 255u);
        }
    }
    EXPECT_EQ(temporary_name("save.sav").substr(0, 17), ".save.sav.norvak-");
}

}  // namespace
}  // namespace norvak::platform
