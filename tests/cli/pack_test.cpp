// Pack through the program on content of 2 MiB and more, where it parses in segments on every
// processor with its own settings: its stream is the very one the parse from the start writes
// on one thread, and the plain reference decoder reads the content back from it.
#include <string>
#include <vector>

#include "cli/cli_harness.h"
#include "codec/packed_stream.h"
#include "support/contents.h"
#include "support/reference_expander.h"

namespace norvak::cli_test {
namespace {

class PackTest : public CliTest {};

TEST_F(PackTest, LargeContentGivesTheOneThreadStream) {
    // Save-like records, then text, random bytes and long repeats: segments begin in each.
    std::vector<std::uint8_t> content = test::records(70000, 25);
    for (const test::Bytes& part : {test::text(300000, 26), test::random_bytes(200000, 27), test::long_repeats(28)})
        content.insert(content.end(), part.begin(), part.end());
    ASSERT_GE(content.size(), std::size_t{2} << 20);
    write_file("plain.bin", content);
    const RunResult result = run({"Pack", "plain.bin", "save.sav"});
    EXPECT_EQ(result.out, console_lines({"file has packed to save.sav"}));
    EXPECT_EQ(result.err, "");

    const std::string stream = read_file("save.sav");
    EXPECT_TRUE(stream == to_string(pack_stream(content)));  // not printed: megabytes
    const std::vector<std::uint8_t> bytes(stream.begin(), stream.end());
    const test::ReferenceExpansion read = test::reference_expand(bytes, content.size());
    EXPECT_EQ(read.status, ExpandStatus::ok);
    EXPECT_EQ(read.surplus, 0u);
    EXPECT_TRUE(read.content == content);
}

}  // namespace
}  // namespace norvak::cli_test
