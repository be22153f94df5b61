// A standard stream closed when the program starts (`>&-`, `2>&-`, `<&-`) is never taken
// over by a file the program opens: a failing run's line goes nowhere, or to the stream it
// belongs on, and never into the save it must leave as it was.
#include <string>
#include <vector>

#include "cli/output_fixture.h"

namespace norvak::cli_test {
namespace {

class ClosedStreamsTest : public OutputKindTest {};

TEST_F(ClosedStreamsTest, FailingRunLeavesTheSaveAsItWas) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    struct Start {
        const char* redirects;
        bool out_open;
        bool err_open;
    };
    const Start starts[] = {
        {"<&-", true, true},       {">&-", false, true},       {"2>&-", true, false},          {"<&- >&-", false, true},
        {"<&- 2>&-", true, false}, {">&- 2>&-", false, false}, {"<&- >&- 2>&-", false, false},
    };
    struct Command {
        const char* word;
        const char* input;
        bool reports_on_err;
        const char* failure;
    };
    const Command commands[] = {
        {"Decode", "in.sav", true, "Can not write output file."},
        {"Encode", "plain.bin", false, "can not write output file."},
        {"Pack", "plain.bin", false, "can not write output file."},
    };
    const std::string old = "old save, byte for byte";
    symlink("save.sav", path("link.sav").c_str());
    for (const Start& start : starts) {
        for (const Command& command : commands) {
            // Through a link too: following it opens and closes folders before the old save.
            for (const char* output : {"save.sav", "link.sav"}) {
                const std::string line = std::string("trap '' XFSZ; ulimit -f 64; exec \"$N\" ") + command.word + " " +
                                         command.input + " " + output + " " + start.redirects;
                write_file("save.sav", old);
                const RunResult result = shell(line);
                EXPECT_EQ(read_file("save.sav"), old) << line;
                const bool shown = command.reports_on_err ? start.err_open : start.out_open;
                const std::string report = shown ? console_lines({command.failure}) : "";
                EXPECT_EQ(command.reports_on_err ? result.err : result.out, report) << line;
                EXPECT_EQ(command.reports_on_err ? result.out : result.err, "") << line;
            }
        }
    }
}

// A stream closed at the start is no input and no output, by any of its names; /dev/null,
// which takes its place, is an output like any device.
TEST_F(ClosedStreamsTest, ClosedStreamIsNeitherInputNorOutput) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    struct Case {
        const char* line;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {R"("$N" Encode /dev/stdin save.sav <&-)", console_lines({"can not open input file."}), ""},
        {R"("$N" Pack /proc/self/fd/0 save.sav <&-)", console_lines({"can not open input file."}), ""},
        {R"("$N" Decode //dev/fd/0 save.sav <&-)", "", console_lines({"Can not find input file."})},
        {R"("$N" Decode in.sav /dev/stdout >&-)", "", console_lines({"Can not open output file."})},
        {R"("$N" Encode plain.bin /dev/fd/2 2>&-)", console_lines({"can not open output file."}), ""},
        {R"("$N" Decode in.sav /dev/null >&-)", "", ""},
        {R"("$N" Encode plain.bin /dev/null 2>&-)", console_lines({"file has encoded to /dev/null"}), ""},
    };
    const std::string old = "old save, byte for byte";
    for (const Case& c : cases) {
        write_file("save.sav", old);
        const RunResult result = shell(c.line);
        EXPECT_EQ(result.out, c.out) << c.line;
        EXPECT_EQ(result.err, c.err) << c.line;
        EXPECT_EQ(read_file("save.sav"), old) << c.line;
    }
}

}  // namespace
}  // namespace norvak::cli_test
