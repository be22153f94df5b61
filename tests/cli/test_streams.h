// Packed streams for the tests, written by the test's own bit writer, never by the program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "cli/cli_harness.h"
#include "support/stream_builder.h"

namespace norvak::cli_test {

// The builder's tokens after a header of `n`, as file bytes.
inline std::string stream_of(const test::StreamBuilder& builder, std::int32_t n) {
    return to_string(builder.stream(n));
}

// Every byte of `plain` as a literal token: what Encode must write.
inline std::string literal_stream(const std::string& plain) {
    test::StreamBuilder builder;
    for (char byte : plain) builder.literal(static_cast<std::uint8_t>(byte));
    return stream_of(builder, static_cast<std::int32_t>(plain.size()));
}

// A file that holds fewer bytes than its size says, as one does that shrinks while it is
// read (files under /sys announce 4096 bytes): its path and what reading it to its end
// gives. Nothing where this system has none.
struct ShortFile {
    std::filesystem::path path;
    std::string held;
};
inline std::optional<ShortFile> short_file() {
    ShortFile file{"/sys/devices/system/cpu/online", {}};
    std::error_code error;
    const std::uintmax_t announced = std::filesystem::file_size(file.path, error);
    std::ifstream in(file.path, std::ios::binary);
    file.held.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (error || file.held.size() >= announced) return std::nullopt;
    return file;
}

}  // namespace norvak::cli_test
