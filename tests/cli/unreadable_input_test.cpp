// An input that is there but may not be read (no permission; held open for writing by
// another program) is reported as unreadable, not as missing, and the output is left alone.
// A missing input and a folder keep their texts.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_harness.h"

namespace norvak::cli_test {
namespace {

struct Texts {
    std::string word;
    std::string missing;
    std::string unreadable;
};

void PrintTo(const Texts& texts, std::ostream* os) { *os << texts.word; }

const Texts kDecode{"Decode", "Can not find input file.", "Can not read input file."};
const Texts kEncode{"Encode", "can not open input file.", "can not read input file."};
const Texts kPack{"Pack", "can not open input file.", "can not read input file."};

class UnreadableInputTest : public CliTest, public ::testing::WithParamInterface<Texts> {
protected:
    // The command's one line, wherever it goes.
    std::string line_of(const RunResult& result) const { return result.out + result.err; }
};

// Not as root, who reads every file: as a user of no rights (through setpriv when the test
// runs as root, as in CI).
TEST_P(UnreadableInputTest, FileWithoutReadPermission) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    write_file("in", "some content");
    write_file("kept", "earlier content");
    std::filesystem::create_directory(path("folder"));
    std::filesystem::permissions(path("in"), std::filesystem::perms::none);
    auto run_command = [&](const std::string& input) {
        if (geteuid() != 0) return run({GetParam().word, input, "kept"});
        // The user must reach the work directory and the file to replace.
        for (const auto& folder : {path(".").parent_path(), path(".")})
            std::filesystem::permissions(folder, std::filesystem::perms(0777));
        std::filesystem::permissions(path("kept"), std::filesystem::perms(0666));
        return run_program("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", program_path().string(),
                                       GetParam().word, input, "kept"});
    };
    EXPECT_EQ(line_of(run_command("in")), console_lines({GetParam().unreadable}));
    EXPECT_EQ(line_of(run_command("missing")), console_lines({GetParam().missing}));
    EXPECT_EQ(line_of(run_command("folder")), console_lines({GetParam().missing}));
    EXPECT_EQ(read_file("kept"), "earlier content");
    EXPECT_EQ(entries(), (std::vector<std::string>{"folder", "in", "kept"}));
}

// Under Wine: the command processor holds the input open for writing (the command's standard
// output is appended to it), which the program's share mode refuses.
TEST_P(UnreadableInputTest, FileHeldOpenForWritingByAnotherProgram) {
    if (!runs_through_launcher()) GTEST_SKIP() << "share modes are Windows's";
    std::filesystem::copy_file(program_path(), path("norvak.exe"));
    write_file("in", "some content");
    write_file("kept", "earlier content");
    RunResult result = run_program("cmd", {"/c", "norvak.exe", GetParam().word, "in", "kept", ">>", "in"});
    // Encode and Pack print on standard output, which went into the input itself.
    EXPECT_EQ(read_file("in") + result.err, "some content" + console_lines({GetParam().unreadable})) << result.out;
    EXPECT_EQ(read_file("kept"), "earlier content");
}

INSTANTIATE_TEST_SUITE_P(Commands, UnreadableInputTest, ::testing::Values(kDecode, kEncode, kPack),
                         [](const auto& test_info) { return test_info.param.word; });

}  // namespace
}  // namespace norvak::cli_test
