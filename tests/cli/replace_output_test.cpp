// A player's save is never lost: every command replaces its output whole or leaves it as it
// was, whatever happens during the run (a kill, a second run, a failure), reads pipes and
// devices to their end, and keeps its messages out of data written to standard output.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_harness.h"
#include "cli/test_streams.h"
#include "support/stream_builder.h"

namespace norvak::cli_test {
namespace {

struct Command {
    std::string word;
    std::string success_prefix;
};

void PrintTo(const Command& command, std::ostream* os) { *os << command.word; }

const Command kEncode{"Encode", "file has encoded to "};
const Command kPack{"Pack", "file has packed to "};
const Command kDecode{"Decode", "file has decoded to "};

auto command_name = [](const auto& test_info) { return test_info.param.word; };

class ReplaceOutputTest : public CliTest, public ::testing::WithParamInterface<Command> {
protected:
    const Command& command() const { return GetParam(); }

    // An input for the command made from `plain`: Decode takes its literal-only stream.
    std::string input_of(const std::string& plain) const {
        return command().word == "Decode" ? literal_stream(plain) : plain;
    }

    // What the command writes for `input`, from a plain run onto a new file.
    std::string output_for(const std::string& input) {
        write_file("reference-in", input);
        RunResult result = run({command().word, "reference-in", "reference-out"});
        EXPECT_EQ(result.out, console_lines({command().success_prefix + "reference-out"}));
        std::string output = read_file("reference-out");
        std::filesystem::remove(path("reference-in"));
        std::filesystem::remove(path("reference-out"));
        return output;
    }

    // Removes what killed runs left beside the output: their own half-written new files.
    std::size_t remove_leftovers() const {
        std::size_t removed = 0;
        for (const std::string& name : entries())
            if (name.rfind(".out.norvak-", 0) == 0) removed += std::filesystem::remove(path(name));
        return removed;
    }
};

// Killed at any moment, a run leaves the old output or the new one, whole: never a mix, an
// empty file, or a full-length file with gaps.
TEST_P(ReplaceOutputTest, KillAtAnyMomentLeavesTheOldOrTheNewOutput) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    const std::string old_output = output_for(input_of(random_bytes(6 << 20, 1)));
    const std::string input = input_of(random_bytes(6 << 20, 2));
    const std::string new_output = output_for(input);
    write_file("in", input);

    // How long a whole run takes here, to spread the kills over it.
    write_file("out", old_output);
    const auto started = std::chrono::steady_clock::now();
    run({command().word, "in", "out"});
    const auto whole_run = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(read_file("out"), new_output);

    std::mt19937 random(7);
    int kept_old = 0;
    for (int attempt = 0; attempt < 12; ++attempt) {
        write_file("out", old_output);
        Started run = start({command().word, "in", "out"});
        std::this_thread::sleep_for(whole_run * std::uniform_real_distribution<double>(0.0, 1.2)(random));
        kill(run.pid, SIGKILL);
        finish(run);
        const std::string output = read_file("out");
        ASSERT_TRUE(output == old_output || output == new_output)
            << "attempt " << attempt << ": " << output.size() << " bytes";
        kept_old += output == old_output;
        remove_leftovers();
    }
    EXPECT_GT(kept_old, 0) << "no kill landed before the end of a run";
}

// Two runs onto one output at once, one of them failing on a full disk: the output is the
// other run's, whole. A failing run removes only its own new file.
TEST_P(ReplaceOutputTest, FailingRunBesideAnotherLeavesTheOtherOutputWhole) {
    const std::string input = input_of(random_bytes(3 << 20, 3));
    const std::string expected = output_for(input);
    write_file("in", input);
    for (int attempt = 0; attempt < 3; ++attempt) {
        write_file("out", "earlier content");
        Started good = start({command().word, "in", "out"});
        Started failing = start({command().word, "in", "out"}, Limits{{}, 256 * 1024});
        RunResult failed = finish(failing);
        RunResult succeeded = finish(good);
        EXPECT_EQ(succeeded.out, console_lines({command().success_prefix + "out"}));
        EXPECT_EQ(failed.out + failed.err, console_lines({command().word == "Decode" ? "Can not write output file."
                                                                                     : "can not write output file."}));
        EXPECT_EQ(read_file("out"), expected) << "attempt " << attempt;
        EXPECT_EQ(entries(), (std::vector<std::string>{"in", "out"}));
    }
}

// The output stays a link to the same place; the file it points to is replaced, or on a
// failure left as it was. A link to a file not yet there makes that file.
TEST_P(ReplaceOutputTest, LinkedOutputIsReplacedAtItsTarget) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    const std::string input = input_of(random_bytes(300000, 4));
    const std::string expected = output_for(input);
    write_file("in", input);
    std::filesystem::create_directory(path("saves"));
    write_file("saves/target", "earlier content");
    std::filesystem::create_symlink("saves/target", path("link"));

    run({command().word, "in", "link"}, Limits{{}, 64 * 1024});
    EXPECT_TRUE(std::filesystem::is_symlink(path("link")));
    EXPECT_EQ(read_file("saves/target"), "earlier content");
    EXPECT_EQ(entries("saves"), std::vector<std::string>{"target"});

    EXPECT_EQ(run({command().word, "in", "link"}).out, console_lines({command().success_prefix + "link"}));
    EXPECT_TRUE(std::filesystem::is_symlink(path("link")));
    EXPECT_EQ(read_file("saves/target"), expected);

    std::filesystem::create_symlink("saves/later", path("dangling"));
    run({command().word, "in", "dangling"});
    EXPECT_TRUE(std::filesystem::is_symlink(path("dangling")));
    EXPECT_EQ(read_file("saves/later"), expected);
}

// A replacement keeps the old file's permission bits; a new file gets the usual ones.
TEST_P(ReplaceOutputTest, ReplacementKeepsThePermissions) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    write_file("in", input_of("some content"));
    write_file("out", "earlier content");
    std::filesystem::permissions(path("out"), std::filesystem::perms(0640));
    run({command().word, "in", "out"});
    run({command().word, "in", "new"});
    struct stat replaced {};
    struct stat made {};
    ASSERT_EQ(stat(path("out").c_str(), &replaced), 0);
    ASSERT_EQ(stat(path("new").c_str(), &made), 0);
    EXPECT_EQ(replaced.st_mode & 07777, 0640u);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(made.st_mode & 07777, 0666u & ~mask);
}

// Data sent to standard output, a pipe here, is the data alone: the message goes to
// standard error.
TEST_P(ReplaceOutputTest, OutputToStandardOutputHoldsOnlyTheData) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    const std::string input = input_of(random_bytes(100000, 5));
    const std::string expected = output_for(input);
    write_file("in", input);
    Streams streams;
    streams.output_to_pipe = true;
    RunResult result = run_with({command().word, "in", "/dev/stdout"}, streams);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, console_lines({command().success_prefix + "/dev/stdout"}));
}

INSTANTIATE_TEST_SUITE_P(Commands, ReplaceOutputTest, ::testing::Values(kEncode, kPack, kDecode), command_name);

// Encode and Pack read a pipe, a FIFO or a device to its end, whatever size it reports.
class PipeInputTest : public ReplaceOutputTest {};

TEST_P(PipeInputTest, PipeAndFifoGiveTheSameOutputAsAFile) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    for (std::size_t size : {0u, 5u, 300000u, 1000003u}) {
        const std::string plain = random_bytes(size, 6);
        const std::string expected = output_for(plain);

        Streams streams;
        streams.input = plain;
        RunResult piped = run_with({command().word, "/dev/stdin", "from-pipe"}, streams);
        EXPECT_EQ(piped.out, console_lines({command().success_prefix + "from-pipe"}));
        EXPECT_EQ(read_file("from-pipe"), expected) << size;

        ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
        std::thread writer([&] {
            int fd = open(path("fifo").c_str(), O_WRONLY | O_CLOEXEC);
            for (std::size_t done = 0; fd >= 0 && done < plain.size();) {
                ssize_t put = write(fd, plain.data() + done, plain.size() - done);
                if (put <= 0) break;
                done += static_cast<std::size_t>(put);
            }
            if (fd >= 0) close(fd);
        });
        RunResult from_fifo = run({command().word, "fifo", "from-fifo"});
        writer.join();
        EXPECT_EQ(from_fifo.out, console_lines({command().success_prefix + "from-fifo"}));
        EXPECT_EQ(read_file("from-fifo"), expected) << size;
        std::filesystem::remove(path("fifo"));
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, PipeInputTest, ::testing::Values(kEncode, kPack), command_name);

class EndlessInputTest : public CliTest {};

// An endless device ends each command with its answer, within a bounded amount of reading:
// a header of 0 with data after it is damage; more than 2 GiB - 1 bytes cannot be encoded.
TEST_F(EndlessInputTest, EndlessDeviceEndsWithTheRightAnswer) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    write_file("kept", "earlier content");
    RunResult decoded = run({"Decode", "/dev/zero", "kept"});
    EXPECT_EQ(decoded.err, console_lines({"Input file is damaged: its size is 0 but more data follows."}));
    EXPECT_EQ(decoded.out, "");

    RunResult encoded = run({"Encode", "/dev/zero", "kept"});
    EXPECT_EQ(encoded.out, console_lines({"can not encode a file of 2 GiB or more."}));
    EXPECT_EQ(read_file("kept"), "earlier content");
    EXPECT_EQ(entries(), (std::vector<std::string>{"kept"}));
}

// A pipe that never ends after a valid stream: Decode reads what the header can need and
// stops there, whether the bytes after it would decode or not.
TEST_F(EndlessInputTest, DecodeStopsReadingWhereTheStreamMustEnd) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    signal(SIGPIPE, SIG_IGN);
    struct Case {
        std::string stream;
        std::string content;
    };
    for (const Case& stream_case :
         {Case{literal_stream("abc"), "abc"},
          Case{stream_of(test::StreamBuilder().literal('x').copy(1, 1000), 700), std::string(700, 'x')},
          Case{std::string("\xfd\xff\xff\xff", 4) + "abc", "abc"}}) {
        ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
        std::atomic<bool> done{false};
        std::thread writer([&] {
            int fd = open(path("fifo").c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return;
            std::string bytes = stream_case.stream;
            const std::string more(4096, '\xa5');
            while (!done && write(fd, bytes.data(), bytes.size()) > 0) bytes = more;
            close(fd);
        });
        RunResult result = run({"Decode", "fifo", "out.bin"});
        done = true;
        writer.join();
        EXPECT_EQ(result.out, console_lines({"file has decoded to out.bin"}));
        EXPECT_EQ(read_file("out.bin"), stream_case.content);
        std::filesystem::remove(path("fifo"));
    }
}

}  // namespace
}  // namespace norvak::cli_test
