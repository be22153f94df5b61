// An input on a disk that another program changes while it is read is reported as
// unreadable, as tar reports "file changed as we read it": what was read may mix two
// versions of it, so the output is left as it was.
#include <string>
#include <vector>

#include "cli/output_fixture.h"

namespace norvak::cli_test {
namespace {

class ChangingInputTest : public OutputKindTest {};

TEST_F(ChangingInputTest, InputRewrittenWhileReadLeavesTheOutput) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    struct Case {
        const char* word;
        const char* input;
        bool reports_on_err;
        const char* failure;
    };
    const Case cases[] = {
        {"Encode", "plain.bin", false, "can not read input file."},
        {"Pack", "plain.bin", false, "can not read input file."},
        {"Decode", "in.sav", true, "Can not read input file."},
    };
    const ScopedVariable preload("LD_PRELOAD", NORVAK_REWRITTEN_INPUT);
    for (const Case& c : cases) {
        write_file("out.sav", "earlier content");
        const std::string before = read_file(c.input);
        const ScopedVariable rewrite("NORVAK_REWRITE_INPUT", path(c.input).string());
        const RunResult result = run({c.word, c.input, "out.sav"});
        EXPECT_NE(read_file(c.input), before) << c.word << ": the input was not rewritten";
        EXPECT_EQ(c.reports_on_err ? result.err : result.out, console_lines({c.failure})) << c.word;
        EXPECT_EQ(c.reports_on_err ? result.out : result.err, "") << c.word;
        EXPECT_EQ(read_file("out.sav"), "earlier content") << c.word;
        write_file(c.input, before);
    }
}

}  // namespace
}  // namespace norvak::cli_test
