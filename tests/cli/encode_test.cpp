// Encode: every byte as a literal token, streamed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>

#include "cli/output_fixture.h"

namespace norvak::cli_test {
namespace {

class EncodeTest : public CliTest {
protected:
    // Encodes `plain` and returns the output file.
    std::string encode(const std::string& plain) {
        write_file("plain.bin", plain);
        RunResult result = run({"Encode", "plain.bin", "save.dat"});
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, console_lines({"file has encoded to save.dat"}));
        EXPECT_EQ(result.err, "");
        return read_file("save.dat");
    }
};

// Known streams, byte for byte, and the word boundary: 32 bytes fill nine words exactly, a
// 33rd starts a tenth.
TEST_F(EncodeTest, KnownContentsGiveKnownStreams) {
    EXPECT_EQ(encode(""), std::string(4, '\0'));
    EXPECT_EQ(encode("abc"), std::string("\x03\x00\x00\x00\xc2\x88\x19\x03", 8));
    EXPECT_EQ(encode(std::string(32, 'A')).size(), 40u);
    EXPECT_EQ(encode(std::string(33, 'A')).size(), 44u);
}

// Sizes around the word boundary (32 bytes are exactly 9 words) and around the program's
// chunks, which are packed apart (on several threads) and whose seams must not show.
TEST_F(EncodeTest, OutputIsTheLiteralStreamForEverySize) {
    constexpr std::size_t kChunk = 256 * 1024;
    for (std::size_t size :
         {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{31}, std::size_t{32}, std::size_t{33},
          std::size_t{65537}, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk + 9, 9 * kChunk + 37}) {
        std::string plain = random_bytes(size, static_cast<std::uint32_t>(size));
        EXPECT_EQ(encode(plain), literal_stream(plain)) << size;
    }
}

TEST_F(EncodeTest, SuccessLineNamesTheOutputAsGiven) {
    std::filesystem::create_directory(path("sub"));
    write_file("plain.bin", "abc");
    RunResult result = run({"Encode", "plain.bin", "./sub/../sub/out file.dat"});
    EXPECT_EQ(result.out, console_lines({"file has encoded to ./sub/../sub/out file.dat"}));
    EXPECT_EQ(read_file("sub/out file.dat").size(), 8u);
}

TEST_F(EncodeTest, DecodeGivesTheInputBack) {
    for (std::size_t size : {0u, 1u, 4u, 5u, 6u, 100000u}) {
        std::string plain = random_bytes(size, 7u + static_cast<std::uint32_t>(size));
        encode(plain);
        RunResult result = run({"Decode", "save.dat", "back.bin"});
        EXPECT_EQ(result.out, console_lines({"file has decoded to back.bin"})) << size;
        EXPECT_EQ(read_file("back.bin"), plain) << size;
    }
}

// A pipe takes no offsets: the chunks go out in order, and the stream is the same.
TEST_F(EncodeTest, OutputIntoAPipeIsTheSameStream) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    const std::string plain = random_bytes(3 * 256 * 1024 + 5, 21);
    write_file("plain.bin", plain);
    const std::string pipe = path("pipe").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    auto received = std::async(std::launch::async, [&] {
        std::ifstream in(pipe, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    });
    RunResult result = run({"Encode", "plain.bin", "pipe"});
    // Should the program never have opened the pipe, open it here so the reader ends.
    while (received.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
    }
    EXPECT_EQ(result.out, console_lines({"file has encoded to pipe"}));
    EXPECT_EQ(received.get(), literal_stream(plain));
}

// The largest content a size header holds, 2 GiB - 1 bytes (a sparse file), is encoded,
// both in order into a device and chunk by chunk into a file (on a disk that keeps only the
// header's first 4 KiB); a byte more is refused (see the file fault tests).
TEST_F(EncodeTest, LargestContentIsEncoded) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    constexpr std::uint64_t kLargest = 0x7fffffff;
    write_file("huge", "");
    ASSERT_EQ(truncate(path("huge").c_str(), kLargest), 0) << "no sparse files here";
    EXPECT_EQ(run({"Encode", "huge", "/dev/null"}).out, console_lines({"file has encoded to /dev/null"}));
    {
        const ScopedVariable preload("LD_PRELOAD", NORVAK_BOTTOMLESS_DISK);
        EXPECT_EQ(run({"Encode", "huge", "huge.sav"}).out, console_lines({"file has encoded to huge.sav"}));
    }
    // The header, then 9 bits a byte in whole 32-bit words.
    std::error_code missing;
    EXPECT_EQ(std::filesystem::file_size(path("huge.sav"), missing), 4 + (kLargest * 9 + 31) / 32 * 4);
    std::ifstream saved(path("huge.sav"), std::ios::binary);
    std::string header(4, '\0');
    saved.read(header.data(), 4);
    EXPECT_EQ(header, "\xff\xff\xff\x7f");
}

// Into a pipe the size header goes first: a file that turns out shorter than it said (as
// files under /sys do) can not be encoded any more, and says so, never padding with zeros.
TEST_F(EncodeTest, ShrinkingInputIntoAPipeIsReported) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    const std::optional<ShortFile> shrinking = short_file();
    if (!shrinking) GTEST_SKIP() << "no file here holds fewer bytes than its size";
    const std::string pipe = path("pipe").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    auto received = std::async(std::launch::async, [&] {
        std::ifstream reader(pipe, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(reader), {});
    });
    RunResult result = run({"Encode", shrinking->path.string(), "pipe"});
    while (received.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
    }
    EXPECT_EQ(result.out, console_lines({"can not read input file."}));
    EXPECT_LE(received.get().size(), 4u) << "at most the size header went out";
}

}  // namespace
}  // namespace norvak::cli_test
