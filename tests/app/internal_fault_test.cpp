// A command that fails inside, through a fault of the program's own, ends with the program's
// own line on standard error and the output as it was; the process goes on and ends as usual.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/run_command_line.h"
#include "commands/messages.h"

namespace norvak {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(InternalFault, EndsTheCommandWithItsLineAndTheOutputAsItWas) {
    const fs::path folder =
        fs::temp_directory_path() / ("norvak-internal-fault-" + std::to_string(std::random_device()()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string output = (folder / "Save1.sav").string();
    std::ofstream(output, std::ios::binary) << "old save";
    for (const char* word : {"Decode", "Encode", "Pack"}) {
        SCOPED_TRACE(word);
        std::string program = "norvak", command = word, input = "in.bin", output_path = output;
        std::vector<char*> argv{program.data(), command.data(), input.data(), output_path.data(), nullptr};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = run_command_line(4, argv.data());
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, std::string(messages::kInternalFault) + "\n");
        EXPECT_EQ(read_file(output), "old save");
        // The half-written new file is gone too: it has a name, as this test program is
        // linked with a file system without unnamed files.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace norvak
