// What each command does when its files are missing, unusable, the same file, too large,
// or fail while being read or written: one line saying so, no success line, and every
// existing output exactly as it was.
#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cli/output_fixture.h"

namespace norvak::cli_test {
namespace {

// How one command shows its failures.
struct CommandFaces {
    std::string word;
    bool reports_on_stderr;
    std::string cannot_open_input;
    std::string cannot_read_input;
    std::string cannot_open_output;
    std::string cannot_write_output;
    std::string success_prefix;
};

void PrintTo(const CommandFaces& command, std::ostream* os) { *os << command.word; }

const CommandFaces kEncode{"Encode",
                           false,
                           "can not open input file.",
                           "can not read input file.",
                           "can not open output file.",
                           "can not write output file.",
                           "file has encoded to "};
const CommandFaces kPack{"Pack",
                         false,
                         "can not open input file.",
                         "can not read input file.",
                         "can not open output file.",
                         "can not write output file.",
                         "file has packed to "};
const CommandFaces kDecode{"Decode",
                           true,
                           "Can not find input file.",
                           "Can not read input file.",
                           "Can not open output file.",
                           "Can not write output file.",
                           "file has decoded to "};

class FileFaultTest : public CliTest, public ::testing::WithParamInterface<CommandFaces> {
protected:
    const CommandFaces& command() const { return GetParam(); }

    // A valid input for the command whose output is `size` bytes or more.
    std::string input_of_size(std::size_t size) const {
        std::string plain = random_bytes(size, 11);
        if (command().word != "Decode") return plain;
        // Stored mode: the header -size, then the bytes as they are.
        const std::uint32_t header = 0u - static_cast<std::uint32_t>(size);
        std::string stream;
        for (int shift = 0; shift < 32; shift += 8) stream.push_back(static_cast<char>(header >> shift));
        return stream + plain;
    }

    RunResult run_command(const std::string& input, const std::string& output, const Limits& limits = {}) const {
        return run({command().word, input, output}, limits);
    }

    // Exactly `line` on the command's report stream, nothing on the other.
    void expect_report(const RunResult& result, const std::string& line) const {
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(command().reports_on_stderr ? result.err : result.out, console_lines({line}));
        EXPECT_EQ(command().reports_on_stderr ? result.out : result.err, "");
    }
};

// The output is replaced whole: nothing of a longer old file is left at its end.
TEST_P(FileFaultTest, ReplacesALongerExistingOutput) {
    write_file("in", input_of_size(100));
    write_file("out", std::string(100000, 'x'));
    EXPECT_EQ(run_command("in", "out").out, console_lines({command().success_prefix + "out"}));
    const std::string plain = random_bytes(100, 11);
    if (command().word == "Decode") {
        EXPECT_EQ(read_file("out"), plain);
    } else if (command().word == "Encode") {
        EXPECT_EQ(read_file("out"), literal_stream(plain));
    } else {
        EXPECT_LE(read_file("out").size(), literal_stream(plain).size());
        run({"Decode", "out", "back"});
        EXPECT_EQ(read_file("back"), plain);
    }
}

TEST_P(FileFaultTest, MissingInputLeavesTheOutputAlone) {
    write_file("kept.bin", "earlier content");
    expect_report(run_command("missing", "kept.bin"), command().cannot_open_input);
    expect_report(run_command("missing", "new.bin"), command().cannot_open_input);
    EXPECT_EQ(read_file("kept.bin"), "earlier content");
    EXPECT_FALSE(exists("new.bin"));
}

// A file that opens and then fails every read: /proc/self/mem reads from address 0 up.
TEST_P(FileFaultTest, UnreadableInputIsReported) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    write_file("kept.bin", "earlier content");
    expect_report(run_command("/proc/self/mem", "kept.bin"), command().cannot_read_input);
    EXPECT_EQ(read_file("kept.bin"), "earlier content");
    EXPECT_EQ(entries(), std::vector<std::string>{"kept.bin"});
}

TEST_P(FileFaultTest, DirectoryIsNoInput) {
    std::filesystem::create_directory(path("folder"));
    write_file("kept.bin", "earlier content");
    expect_report(run_command("folder", "kept.bin"), command().cannot_open_input);
    EXPECT_EQ(read_file("kept.bin"), "earlier content");
}

TEST_P(FileFaultTest, DirectoryIsNoOutput) {
    write_file("in", input_of_size(100));
    std::filesystem::create_directory(path("folder"));
    expect_report(run_command("in", "folder"), command().cannot_open_output);
    EXPECT_TRUE(std::filesystem::is_directory(path("folder")));
    EXPECT_TRUE(std::filesystem::is_empty(path("folder")));
}

TEST_P(FileFaultTest, MissingInputWinsOverAnUnusableOutput) {
    std::filesystem::create_directory(path("folder"));
    expect_report(run_command("missing", "folder"), command().cannot_open_input);
}

// A full device: the write fails, and the device is not "cleaned up". The program writes
// through a link here, so a wrongful removal would take only the link. Under Wine the
// device is a character device to the Windows program, with a disk-full error.
TEST_P(FileFaultTest, FullDeviceIsReportedAndNotRemoved) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    std::filesystem::create_symlink("/dev/full", path("full"));
    write_file("in", input_of_size(100000));
    expect_report(run_command("in", "full"), command().cannot_write_output);
    EXPECT_TRUE(std::filesystem::is_symlink(path("full")));
}

// A write that fails part way (the file size limit, which a program under Wine meets too):
// an existing output is left as it was, a new one is not made, and the command's own new
// file is gone. The second limit fails a write well into the file, after whole pieces of it
// were written (Encode writes its chunks on several threads).
TEST_P(FileFaultTest, FailedWriteLeavesTheOutputAsItWas) {
    write_file("in", input_of_size(1200000));
    write_file("out", "earlier content");
    // On a file system without unnamed files too, where the new file has a name to remove.
    for (const char* preload : {"", NORVAK_NO_TMPFILE}) {
        if (*preload && runs_through_launcher()) continue;
        const ScopedVariable preloaded("LD_PRELOAD", preload);
        for (std::uint64_t limit : {64 * 1024, 700 * 1024}) {
            for (const char* output : {"out", "new"})
                expect_report(run_command("in", output, Limits{{}, limit}), command().cannot_write_output);
            EXPECT_EQ(read_file("out"), "earlier content") << limit << preload;
            EXPECT_EQ(entries(), (std::vector<std::string>{"in", "out"})) << limit << preload;
        }
    }
    // The same run without the limit replaces the longer-lived output, so the limit was what
    // failed it.
    RunResult unlimited = run_command("in", "out");
    EXPECT_EQ(unlimited.out, console_lines({command().success_prefix + "out"}));
    EXPECT_GT(read_file("out").size(), 1000000u);
}

// A disk that fills up, on a small file system of the test's own (root only): a new output
// is not made, an existing one (for Decode, even the input it is written over) stays as it
// was, and nothing else is left on the disk.
class FullDiskTest : public FileFaultTest {
protected:
    void SetUp() override {
        FileFaultTest::SetUp();
        std::filesystem::create_directory(path("disk"));
        if (geteuid() != 0 || mount("tmpfs", path("disk").c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "no small file system can be made here (needs root)";
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) umount2(path("disk").c_str(), MNT_DETACH);
        FileFaultTest::TearDown();
    }

private:
    bool mounted_ = false;
};

TEST_P(FullDiskTest, LeavesEveryOldFileAsItWas) {
    write_file("large", input_of_size(1200 * 1024));  // its output alone is larger than the disk
    expect_report(run_command("large", "disk/new.bin"), command().cannot_write_output);
    EXPECT_EQ(entries("disk"), std::vector<std::string>{});

    const std::string old = random_bytes(600 * 1024, 2);
    write_file("disk/old.bin", old);
    write_file("small", input_of_size(600 * 1024));  // fits alone, not beside the old output
    expect_report(run_command("small", "disk/old.bin"), command().cannot_write_output);
    EXPECT_EQ(read_file("disk/old.bin"), old);
    std::vector<std::string> left{"old.bin"};

    if (command().word == "Decode") {
        write_file("disk/save", input_of_size(300 * 1024));
        const std::string save = read_file("disk/save");
        expect_report(run_command("disk/save", "disk/save"), command().cannot_write_output);
        EXPECT_EQ(read_file("disk/save"), save);
        left.push_back("save");
    }
    EXPECT_EQ(entries("disk"), left);
}

INSTANTIATE_TEST_SUITE_P(Commands, FileFaultTest, ::testing::Values(kEncode, kPack, kDecode),
                         [](const auto& test_info) { return test_info.param.word; });
INSTANTIATE_TEST_SUITE_P(Commands, FullDiskTest, ::testing::Values(kEncode, kPack, kDecode),
                         [](const auto& test_info) { return test_info.param.word; });

// Encode and Pack read while they write, so they must refuse to write over their input.
class PackingFaultTest : public FileFaultTest {};

TEST_P(PackingFaultTest, OutputThatIsTheInputIsRefused) {
    const std::string content = random_bytes(1000, 5);
    write_file("data", content);
    std::filesystem::create_directory(path("sub"));
    std::filesystem::create_hard_link(path("data"), path("sub/link"));
    std::filesystem::create_symlink("data", path("symlink"));
    for (const char* output : {"data", "./data", "sub/../data", "sub/link", "symlink"}) {
        expect_report(run_command("data", output), command().cannot_open_output);
        EXPECT_EQ(read_file("data"), content) << output;
    }
}

// A size header holds 31 bits of size; larger inputs are refused before the output is
// opened, also those whose size looks small in its low 32 bits.
TEST_P(PackingFaultTest, InputOfTwoGiBOrMoreIsRefused) {
    write_file("kept.bin", "earlier content");
    for (std::uint64_t size : {std::uint64_t{1} << 31, (std::uint64_t{1} << 32) + 3}) {
        write_file("huge", "");
        ASSERT_EQ(truncate(path("huge").c_str(), static_cast<off_t>(size)), 0) << "no sparse files here";
        expect_report(run_command("huge", "kept.bin"), "can not encode a file of 2 GiB or more.");
        expect_report(run_command("huge", "new.bin"), "can not encode a file of 2 GiB or more.");
        EXPECT_EQ(read_file("kept.bin"), "earlier content");
        EXPECT_FALSE(exists("new.bin"));
    }
}

// Files under /sys announce 4096 bytes and hold fewer, as a file does that shrinks while it
// is read: the content is what reading the file to its end gives, never zeros for the
// missing bytes. Wine shows the Windows program the same announced size and short read.
TEST_P(PackingFaultTest, InputIsReadToItsEndNotToItsAnnouncedSize) {
    const std::optional<ShortFile> shrinking = short_file();
    if (!shrinking) GTEST_SKIP() << "no file here holds fewer bytes than its size";
    EXPECT_EQ(run_command(shrinking->path.string(), "out.sav").out,
              console_lines({command().success_prefix + "out.sav"}));
    run({"Decode", "out.sav", "out.bin"});
    EXPECT_EQ(read_file("out.bin"), shrinking->held);
}

INSTANTIATE_TEST_SUITE_P(Commands, PackingFaultTest, ::testing::Values(kEncode, kPack),
                         [](const auto& test_info) { return test_info.param.word; });

}  // namespace
}  // namespace norvak::cli_test
