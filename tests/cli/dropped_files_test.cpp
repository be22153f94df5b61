// Files dropped on norvak.exe (it starts with only their names, in a console of its own) are
// converted beside themselves: a save decoded to NAME.bin, any other file packed to
// NAME.sav, never over a taken name; then the window waits for a key. Started from a script,
// the same arguments get the missing-argument lines, as always. Under Wine the console of its
// own is a pseudo-terminal that wine starts the program at directly; elsewhere there is no
// such mode.
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_harness.h"

namespace norvak::cli_test {
namespace {

constexpr std::string_view kPressAnyKey = "Press any key to close";

std::string missing_arguments_lines() {
    return console_lines({gbk("错误: 缺少程序运行所需的参数."), gbk("请使用 norvak --help 查看程序用法.")});
}

class DroppedFilesTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        std::filesystem::copy_file(NORVAK_SAMPLE_SAVE, path("Save1.sav"));
        write_file("notes.txt", "plain notes, plain notes, plain notes");
    }

    // Dropped: started at a console of its own; a key is typed once it asks for one.
    RunResult drop(const std::vector<std::string>& names) const {
        return run_at_console(names, kPressAnyKey, "x", "C.UTF-8");
    }

    // What the commands themselves make of the file, under a name of the test's own.
    std::string command_output(const std::string& word, const std::string& input) const {
        run({word, input, "reference"});
        std::string bytes = read_file("reference");
        std::filesystem::remove(path("reference"));
        return bytes;
    }
};

TEST_F(DroppedFilesTest, SaveAndPlainFileAreConvertedBesideThemselves) {
    const std::string decoded = command_output("Decode", "Save1.sav");
    const std::string packed = command_output("Pack", "notes.txt");
    RunResult result = drop({"Save1.sav", "notes.txt"});
    EXPECT_EQ(result.exit_status, 0);
    if (!runs_through_launcher()) {
        EXPECT_EQ(result.out, missing_arguments_lines());
        EXPECT_EQ(entries(), (std::vector<std::string>{"Save1.sav", "notes.txt"}));
        return;
    }
    EXPECT_NE(result.out.find("file has decoded to Save1.bin\r\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("file has packed to notes.sav\r\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("按任意键退出... / Press any key to close\r\n"), std::string::npos) << result.out;
    EXPECT_EQ(entries(), (std::vector<std::string>{"Save1.bin", "Save1.sav", "notes.sav", "notes.txt"}));
    EXPECT_EQ(read_file("Save1.bin"), decoded);
    EXPECT_EQ(read_file("notes.sav"), packed);
}

TEST_F(DroppedFilesTest, ATakenNameIsNeverOverwritten) {
    if (!runs_through_launcher()) GTEST_SKIP() << "files are dropped on the Windows program";
    const std::string decoded = command_output("Decode", "Save1.sav");
    write_file("Save1.bin", "a file of the player's");
    write_file("Save1 (2).bin", "another");
    RunResult result = drop({"Save1.sav"});
    EXPECT_NE(result.out.find("file has decoded to Save1 (3).bin\r\n"), std::string::npos) << result.out;
    EXPECT_EQ(read_file("Save1.bin"), "a file of the player's");
    EXPECT_EQ(read_file("Save1 (2).bin"), "another");
    EXPECT_EQ(read_file("Save1 (3).bin"), decoded);
}

// A .sav that does not decode says why, as Decode does, and nothing is written; the other
// files dropped with it are converted all the same.
TEST_F(DroppedFilesTest, ADamagedSaveSaysWhyAndWritesNothing) {
    if (!runs_through_launcher()) GTEST_SKIP() << "files are dropped on the Windows program";
    write_file("Broken.sav", "not a save at all");
    RunResult result = drop({"Broken.sav", "notes.txt"});
    EXPECT_NE(result.out.find("Input file is damaged: "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("file has packed to notes.sav\r\n"), std::string::npos) << result.out;
    EXPECT_EQ(entries(), (std::vector<std::string>{"Broken.sav", "Save1.sav", "notes.sav", "notes.txt"}));
}

// The same start from a script, a command window, or anything else than a console of its
// own: the missing-argument lines, nothing converted.
TEST_F(DroppedFilesTest, FromAScriptTheSameStartIsAsAlways) {
    RunResult piped = run({"Save1.sav"});
    EXPECT_EQ(piped.out, missing_arguments_lines());
    EXPECT_EQ(piped.err, "");
    if (runs_through_launcher()) {
        std::filesystem::copy_file(program_path(), path("norvak.exe"));
        RunResult typed = run_windows_at_console({"cmd", "/c", "norvak.exe", "Save1.sav"}, "work>", "exit\r");
        EXPECT_EQ(typed.exit_status, 0);
        EXPECT_EQ(typed.out.find(kPressAnyKey), std::string::npos) << typed.out;
        std::filesystem::remove(path("norvak.exe"));
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"Save1.sav", "notes.txt"}));
}

}  // namespace
}  // namespace norvak::cli_test
