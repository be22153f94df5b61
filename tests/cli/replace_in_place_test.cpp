// A replaced output that is a link stays a link, on every system the program runs on (here
// also the Windows program under Wine): the file it leads to is replaced. On Windows a hidden
// output stays hidden, while the run's own new file is a plain one.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_harness.h"

namespace norvak::cli_test {
namespace {

class ReplaceInPlaceTest : public CliTest {
protected:
    // The name of the run's new file beside `output` once it is there (a guard against a run
    // that never makes one, not a measure of speed); empty after two minutes without.
    std::string await_new_file(const std::string& output) const {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (std::chrono::steady_clock::now() < give_up) {
            for (const std::string& name : entries())
                if (name.starts_with("." + output + ".norvak-")) return name;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

    // Waits, at most two minutes, until `name` is gone; whether it went.
    bool await_gone(const std::string& name) const {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (exists(name) && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return !exists(name);
    }
};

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

// Wine keeps a file's Windows attributes in this extended attribute, as hex text.
constexpr const char* kWineAttributes = "user.DOSATTRIB";
constexpr unsigned long kHidden = 0x2;

unsigned long windows_attributes(const std::filesystem::path& file) {
    char value[64] = {};
    const ssize_t size = getxattr(file.c_str(), kWineAttributes, value, sizeof value - 1);
    return size > 0 ? std::stoul(std::string(value, static_cast<std::size_t>(size)), nullptr, 16) : 0;
}

// Encode reads a FIFO that the test holds open, so the run waits with its new file made,
// until the test writes the content and closes the FIFO.
TEST_F(ReplaceInPlaceTest, HiddenOutputStaysHiddenAndTheNewFileIsPlain) {
    if (!runs_through_launcher()) GTEST_SKIP() << "Windows attributes, as Wine keeps them";
    write_file("out.sav", "earlier content");
    if (setxattr(path("out.sav").c_str(), kWineAttributes, "0x2", 3, 0) != 0)
        GTEST_SKIP() << "this file system keeps no extended attributes";
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    const int writer = open(path("fifo").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const Started started = start({"Encode", "fifo", "out.sav"});
    const std::string unfinished = await_new_file("out.sav");
    const unsigned long new_file_attributes = unfinished.empty() ? 0 : windows_attributes(path(unfinished));
    EXPECT_EQ(write(writer, "new content", 11), 11);
    close(writer);
    RunResult result = finish(started);
    EXPECT_FALSE(unfinished.empty()) << "the run made no new file";
    EXPECT_EQ(new_file_attributes & kHidden, 0u);
    EXPECT_EQ(result.out, console_lines({"file has encoded to out.sav"}));
    EXPECT_NE(windows_attributes(path("out.sav")) & kHidden, 0u);
    EXPECT_EQ(entries(), (std::vector<std::string>{"fifo", "out.sav"}));
}

// Ctrl+C in a terminal reaches a program under Wine as SIGINT, which Wine turns into the
// console's Ctrl+C event: the console handler removes the run's new file as the program ends.
// Were it left running, the content written after two minutes would replace the output.
TEST_F(ReplaceInPlaceTest, CtrlCLeavesNothingBehind) {
    if (!runs_through_launcher()) GTEST_SKIP() << "the console's handler is Windows's";
    write_file("out.sav", "earlier content");
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    const int writer = open(path("fifo").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const Started started = start({"Encode", "fifo", "out.sav"});
    const std::string unfinished = await_new_file("out.sav");
    kill(started.pid, SIGINT);
    const bool removed = !unfinished.empty() && await_gone(unfinished);
    EXPECT_EQ(write(writer, "new content", 11), 11);
    close(writer);
    RunResult result = finish(started);
    EXPECT_FALSE(unfinished.empty()) << "the run made no new file";
    EXPECT_TRUE(removed);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read_file("out.sav"), "earlier content");
    EXPECT_EQ(entries(), (std::vector<std::string>{"fifo", "out.sav"}));
}

// An output another program holds open, so that it cannot be renamed or removed: each
// command gives up after a while, says so, and leaves the output and its folder as they
// were, with no file that the replacing left (under Wine ReplaceFileW makes one each time).
TEST_F(ReplaceInPlaceTest, HeldOutputIsLeftAsItWasWithNothingBeside) {
    if (!runs_through_launcher()) GTEST_SKIP() << "share modes are Windows's";
    // Built for the program's machine, which its Wine runs.
    const char* hold_file = std::getenv("NORVAK_HOLD_FILE");
    if (hold_file == nullptr || *hold_file == '\0')
        GTEST_SKIP() << "no MinGW compiler was found to build a program that holds a file";
    std::filesystem::copy_file(NORVAK_SAMPLE_SAVE, path("in.sav"));
    write_file("in", "some content");
    write_file("out.sav", "earlier content");
    const Started holder = start_program(hold_file, {"out.sav"});
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < give_up) {
        std::ifstream said(holder.out);
        std::string word;
        if (said >> word && word == "held") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    struct Case {
        std::vector<std::string> args;
        std::string line;  // on standard output, or for Decode on standard error
    };
    for (const Case& c : {Case{{"Encode", "in", "out.sav"}, "can not write output file."},
                          Case{{"Pack", "in", "out.sav"}, "can not write output file."},
                          Case{{"Decode", "in.sav", "out.sav"}, "Can not write output file."}}) {
        const RunResult result = run(c.args);
        EXPECT_EQ(result.out + result.err, console_lines({c.line})) << c.args[0];
        EXPECT_EQ(read_file("out.sav"), "earlier content") << c.args[0];
        EXPECT_EQ(entries(), (std::vector<std::string>{"in", "in.sav", "out.sav"})) << c.args[0];
    }
    write_file("release", "");
    EXPECT_EQ(finish(holder).exit_status, 0);
}

}  // namespace
}  // namespace norvak::cli_test
