// After missing arguments, a person at a console gets the system's own command prompt, never
// a "cmd.exe" that lies in the current folder; a script's input never gets a prompt.
#include <filesystem>
#include <string>
#include <string_view>

#include "cli/cli_harness.h"

namespace norvak::cli_test {
namespace {

constexpr std::string_view kPlantedCmd = NORVAK_PLANTED_CMD;
constexpr std::string_view kPlantedMarker = "PLANTED-CMD-RAN";

class CommandPromptTest : public CliTest {
protected:
    // Someone else's "cmd.exe" in the current folder, as a double-clicked program may find
    // one in Downloads. Only the Windows program could run it.
    void plant_cmd() const {
        if (kPlantedCmd.empty()) GTEST_SKIP() << "no MinGW compiler was found to build a cmd.exe to plant";
        std::filesystem::copy_file(std::filesystem::path(kPlantedCmd), path("cmd.exe"));
    }
};

TEST_F(CommandPromptTest, AtAConsoleOpensTheSystemsPromptNotOneInTheCurrentFolder) {
    if (runs_through_launcher()) plant_cmd();
    if (testing::Test::IsSkipped()) return;
    // The prompt names the current folder, the work directory.
    RunResult result = run_at_console({"Decode", "only-one.sav"}, "work>", "exit\r");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out.find(kPlantedMarker), std::string::npos) << result.out;
    EXPECT_FALSE(exists("planted-cmd-ran"));
    if (runs_through_launcher()) {
        EXPECT_NE(result.out.find("work>"), std::string::npos) << "no prompt after the two lines:\n" << result.out;
    } else {
        // Only Windows has a prompt to open.
        EXPECT_EQ(result.out, missing_arguments_lines());
    }
}

// A script's input, empty or carrying text, and left open: the two lines, and the program
// returns at once without reading it.
class ScriptInputTest : public CommandPromptTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ScriptInputTest, MissingArgumentsReturnWithoutAPrompt) {
    if (runs_through_launcher()) plant_cmd();
    if (testing::Test::IsSkipped()) return;
    RunResult result = run_with({"Decode", "only-one.sav"}, Streams{.input = GetParam(), .input_stays_open = true});
    EXPECT_EQ(result.exit_status, 0) << "still waiting on its input";
    EXPECT_EQ(result.out, missing_arguments_lines());
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(exists("injected.txt"));
    EXPECT_FALSE(exists("planted-cmd-ran"));
}

INSTANTIATE_TEST_SUITE_P(Inputs, ScriptInputTest,
                         ::testing::Values(std::string(), std::string("echo run by a prompt> injected.txt\r\n")),
                         [](const auto& test_info) { return test_info.param.empty() ? "Silent" : "CarryingText"; });

}  // namespace
}  // namespace norvak::cli_test
