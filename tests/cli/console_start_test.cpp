// How the program was started decides whether it may keep a person waiting: the prompt opens
// only in a console opened for the program alone (a double-click), never in a command
// window, a batch file or a pipeline. And a console reads the texts right whatever its code
// page, while a file or a pipe gets the same bytes as ever.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_harness.h"

namespace norvak::cli_test {
namespace {

// A locale that is not Chinese: a Windows console there is not code page 936.
const std::string kNotChinese = "C.UTF-8";

// cmd's prompt names the current folder, the work directory.
constexpr std::string_view kPrompt = "work>";

class ConsoleStartTest : public CliTest {
protected:
    // The program in the work directory, where a command typed in a command window finds it.
    void place_program() const { std::filesystem::copy_file(program_path(), path("norvak.exe")); }
};

struct Start {
    const char* name;
    std::vector<std::string> command;  // Windows programs, run in the work directory
    bool prompts;
};

// Each way of starting the program with a missing argument: a prompt, or the program ends
// at once (a prompt opened by mistake is left by the "exit" typed at it, and shows).
TEST_F(ConsoleStartTest, OnlyAConsoleOfItsOwnGetsThePrompt) {
    if (!runs_through_launcher()) GTEST_SKIP() << "the prompt is Windows's";
    place_program();
    write_file("run.bat", "@norvak.exe Decode %1 %2 > log.txt 2>&1\r\n");
    const std::vector<Start> starts{
        {"double-click", {"norvak.exe", "Decode", "only-one.sav"}, true},
        {"typed in a command window", {"cmd", "/c", "norvak", "Decode", "only-one.sav"}, false},
        {"typed with /?", {"cmd", "/c", "norvak", "/?"}, false},
        {"typed alone", {"cmd", "/c", "norvak"}, false},
        {"batch file with redirects", {"cmd", "/c", "run.bat", "only-one.sav"}, false},
        {"pipeline", {"cmd", "/c", "norvak", "Decode", "|", "findstr", "."}, false},
    };
    for (const Start& start : starts) {
        RunResult result = run_windows_at_console(start.command, kPrompt, "exit\r");
        EXPECT_EQ(result.exit_status, 0) << start.name;
        EXPECT_EQ(result.out.find(kPrompt) != std::string::npos, start.prompts) << start.name << ":\n" << result.out;
    }
    // The batch file's log holds the two lines, as bytes.
    EXPECT_EQ(read_file("log.txt"),
              console_lines({gbk("错误: 缺少程序运行所需的参数."), gbk("请使用 norvak --help 查看程序用法.")}));
}

// At a console of another code page the Chinese texts and a name in any script read right;
// the same lines to a file stay GBK.
TEST_F(ConsoleStartTest, AConsoleOfAnyCodePageReadsTheTexts) {
    // The wave dash is not in GBK: as bytes it would be '?'.
    const std::string name = "セーブ〜1.sav";
    write_file("in", "some content");
    const std::string unknown = "未知的操作类型: Bogus. 你只能使用 Decode 或 Encode 进行操作.";
    RunResult unknown_word = run_at_console({"Bogus", "a", "b"}, "", "", kNotChinese);
    RunResult encoded = run_at_console({"Encode", "in", name}, "", "", kNotChinese);
    EXPECT_TRUE(exists(name));
    if (runs_through_launcher()) {
        // Under Wine the console's UTF-16 reaches the terminal in the locale's UTF-8.
        EXPECT_NE(unknown_word.out.find(unknown + "\r\n"), std::string::npos) << unknown_word.out;
        EXPECT_NE(encoded.out.find("file has encoded to " + name + "\r\n"), std::string::npos) << encoded.out;
    } else {
        EXPECT_EQ(unknown_word.out, console_lines({gbk(unknown)}));
        EXPECT_EQ(encoded.out, console_lines({"file has encoded to " + name}));
    }
    EXPECT_EQ(run({"Bogus", "a", "b"}).out, console_lines({gbk(unknown)}));
}

}  // namespace
}  // namespace norvak::cli_test
