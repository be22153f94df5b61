// File commands that fail inside, for the dispatch's tests: each opens its output, writes
// into the new file, then throws as a fault of the program would.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "codec/internal_fault.h"
#include "commands/file_commands.h"
#include "platform/files.h"
#include "platform/output.h"

namespace norvak {
namespace {

[[noreturn]] void fail_inside(const std::string& output_path, bool codec_fault) {
    platform::Output output = platform::open_output(output_path, nullptr);
    const std::uint8_t half[] = {'n', 'e', 'w'};
    if (output.is_open()) platform::write_all(output.file(), half, sizeof half);
    if (codec_fault) throw InternalFault("the path disagrees with the parse");
    throw std::runtime_error("anything else");
}

}  // namespace

bool decode_file(const std::string&, const std::string& output_path, std::string_view) {
    fail_inside(output_path, true);
}
bool encode_file(const std::string&, const std::string& output_path, std::string_view) {
    fail_inside(output_path, false);
}
bool pack_file(const std::string&, const std::string& output_path, std::string_view) { fail_inside(output_path, true); }
// Dropped files never reach it here: the tests run without a console of the program's own.
bool convert_dropped_file(const std::string& input_path) { fail_inside(input_path + ".bin", true); }

}  // namespace norvak
