// A replaced output that is a link stays a link, on every system the program runs on (here
// also the Windows program under Wine): the file it leads to is replaced.
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_harness.h"

namespace norvak::cli_test {
namespace {

class ReplaceInPlaceTest : public CliTest {};

TEST_F(ReplaceInPlaceTest, LinkedOutputStaysALink) {
    write_file("in", "some content");
    std::filesystem::create_directory(path("saves"));
    for (const char* word : {"Encode", "Pack"}) {
        write_file("saves/target", "earlier content");
        std::filesystem::create_symlink("saves/target", path("link"));
        RunResult result = run({word, "in", "link"});
        EXPECT_NE(result.out.find(" to link"), std::string::npos) << word << ": " << result.out;
        EXPECT_TRUE(std::filesystem::is_symlink(path("link"))) << word;
        EXPECT_EQ(entries("saves"), std::vector<std::string>{"target"}) << word;
        EXPECT_EQ(entries(), (std::vector<std::string>{"in", "link", "saves"})) << word;
        ASSERT_NE(read_file("saves/target"), "earlier content") << word;
        // The target holds the save: it decodes back.
        run({"Decode", "saves/target", "back"});
        EXPECT_EQ(read_file("back"), "some content") << word;
        std::filesystem::remove(path("back"));
        std::filesystem::remove(path("link"));
    }
}

}  // namespace
}  // namespace norvak::cli_test
