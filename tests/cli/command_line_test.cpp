// The argument rules: which words run what, the usage screen, the argument errors.
#include <cctype>
#include <string>
#include <vector>

#include "cli/cli_harness.h"

namespace norvak::cli_test {
namespace {

// Builds the one line expected for an unknown command word. The word is spliced in as raw bytes
// between two GBK texts, so it is compared byte for byte: "Encode " keeps its trailing space, and
// "" leaves the two texts touching.
std::string unknown_word_line(std::string_view word) {
    return console_lines(
        {gbk("未知的操作类型: ") + std::string(word) + gbk(". 你只能使用 Decode 或 Encode 进行操作.")});
}

// Adds nothing to CliTest. It is the shared base for the plain and parameterized command-line
// tests below.
class CommandLineTest : public CliTest {};

// --help, and the words Windows and other users type for help, each alone.
TEST_F(CommandLineTest, HelpAloneShowsTheWholeUsageScreen) {
    // Each help word is tried as the only argument. With any second argument the same word falls
    // to MissingArgumentsTest or UnknownWordTest.
    for (const char* word : {"--help", "/?", "-h"}) {
        RunResult result = run({word});
        EXPECT_EQ(result.exit_status, 0) << word;
        EXPECT_EQ(result.out, console_lines({
                                  "",
                                  "                Norvak 1.0 - " + gbk("大航海家3 存档文件转换工具"),
                                  "",
                                  gbk("使用方法:  Norvak Encode/Decode InputFile OutputFile"),
                                  "           Norvak --help",
                                  gbk("说明:"),
                                  gbk("  Encode/Decode 是二选一的,区分大小写,"),
                                  gbk("                使用 Encode 时进行加密操作, 使用 Decode 时进行解密操作."),
                                  gbk("  InputFile     输入文件的路径."),
                                  gbk("  OutputFile    输出文件的路径."),
                                  gbk("  --help        打印此帮助信息."),
                                  "",
                                  "                      Bug Report: bugs@norvak.example",
                                  "                            https://norvak.example",
                                  "",
                              }))
            << word;
        // The usage screen goes only to standard output.
        EXPECT_EQ(result.err, "") << word;
    }
}

// Argument lists that are not a command: the two error lines and nothing else. Standard
// input is no console here, so not even Windows opens a prompt.
class MissingArgumentsTest : public CommandLineTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

// Missing arguments are not a failing exit. The status is still 0, and only the two lines appear
// on standard output.
TEST_P(MissingArgumentsTest, PrintsBothErrorLinesAndExitsZero) {
    RunResult result = run(GetParam());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, missing_arguments_lines());
    EXPECT_EQ(result.err, "");
}

// The lists here are fewer than three arguments that are not exactly one help word. Case variants
// such as "--HELP", "-H" and "-help" are not help, and a help word followed by one path is not
// help either.
INSTANTIATE_TEST_SUITE_P(ArgumentLists, MissingArgumentsTest,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--HELP"},
                                           std::vector<std::string>{"-help"}, std::vector<std::string>{"-H"},
                                           std::vector<std::string>{"/?", "a"}, std::vector<std::string>{"Decode"},
                                           std::vector<std::string>{"Decode", "in.sav"},
                                           std::vector<std::string>{"--help", "a"}),
                         [](const auto& test_info) {
                             // gtest accepts only alphanumeric and underscore characters in test
                             // names. The name is therefore "Args", the argument count, then the
                             // letters and digits of the arguments: {} gives "Args0", {"/?", "a"}
                             // gives "Args2a", and {"--help", "a"} gives "Args2helpa".
                             std::string name = "Args" + std::to_string(test_info.param.size());
                             for (const std::string& arg : test_info.param)
                                 for (char c : arg)
                                     if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

// Three or more arguments whose first is not a command word: one line naming the word,
// and no file is touched.
struct UnknownWordCase {
    std::string name;
    std::vector<std::string> args;
    std::string word;
};

// Lets gtest show a failing case by its name rather than dumping the struct's bytes.
void PrintTo(const UnknownWordCase& unknown_word, std::ostream* os) { *os << unknown_word.name; }

class UnknownWordTest : public CommandLineTest, public ::testing::WithParamInterface<UnknownWordCase> {};

TEST_P(UnknownWordTest, NamesTheWordAndOpensNoFile) {
    // "a" holds known content, so the test can check that the input is left unchanged. "b" is the
    // output path, which must never be created.
    write_file("a", "plain");
    RunResult result = run(GetParam().args);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, unknown_word_line(GetParam().word));
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(exists("b"));
    EXPECT_EQ(read_file("a"), "plain");
}

// The "Empty" case passes four arguments. An empty first word still counts as unknown and is
// named, and a fourth argument does not change the result.
INSTANTIATE_TEST_SUITE_P(Words, UnknownWordTest,
                         ::testing::Values(UnknownWordCase{"LowerCase", {"encode", "a", "b"}, "encode"},
                                           UnknownWordCase{"UpperCase", {"DECODE", "a", "b"}, "DECODE"},
                                           UnknownWordCase{"LowerCasePack", {"pack", "a", "b"}, "pack"},
                                           UnknownWordCase{"TrailingSpace", {"Encode ", "a", "b"}, "Encode "},
                                           UnknownWordCase{"HelpWithPaths", {"--help", "a", "b"}, "--help"},
                                           UnknownWordCase{"Empty", {"", "a", "b", "c"}, ""}),
                         [](const auto& test_info) { return test_info.param.name; });

TEST_F(CommandLineTest, ArgumentsAfterTheOutputAreIgnored) {
    write_file("a", std::string("\xfb\xff\xff\xff", 4) + "plain");  // stored mode: 5 bytes as they are
    // "x" and "y" come after the output path. They must be neither opened nor created.
    RunResult result = run({"Decode", "a", "b", "x", "y"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, console_lines({"file has decoded to b"}));
    EXPECT_EQ(read_file("b"), "plain");
    EXPECT_FALSE(exists("x"));
    EXPECT_FALSE(exists("y"));
}

// Runs each accepted command word once. Its success line is the only check on the word's routing.
TEST_F(CommandLineTest, EachCommandWordRunsItsCommand) {
    write_file("plain", "abc");
    EXPECT_EQ(run({"Encode", "plain", "encoded"}).out, console_lines({"file has encoded to encoded"}));
    EXPECT_EQ(run({"Pack", "plain", "packed"}).out, console_lines({"file has packed to packed"}));
    EXPECT_EQ(run({"Decode", "packed", "decoded"}).out, console_lines({"file has decoded to decoded"}));
    // Encode's output is pinned byte for byte to a fixed stream. Pack's output is checked only by
    // decoding it back.
    EXPECT_EQ(read_file("encoded"), std::string("\x03\x00\x00\x00\xc2\x88\x19\x03", 8));
    EXPECT_EQ(read_file("decoded"), "abc");
}

}  // namespace
}  // namespace norvak::cli_test
