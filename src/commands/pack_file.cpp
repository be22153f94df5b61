// Pack: the whole plain file read into memory, then the smallest stream for it, parsed on every
// processor.
#include <vector>

#include "codec/packed_stream.h"
#include "commands/file_commands.h"
#include "commands/messages.h"
#include "commands/plain_to_save.h"
#include "platform/threads.h"

namespace norvak {
namespace {

// The optimal parse needs the whole content at once.
WriteOutcome write_packed(platform::File& input, platform::Output& output) {
    platform::ByteBuffer content;
    if (const WriteOutcome read = read_whole_plain(input, content); read != WriteOutcome::ok) return read;
    // The parse's one large table is written once: the platform's large pages save faults.
    // The parse runs in segments on every processor.
    std::vector<std::uint8_t> stream =
        pack_stream(content, PackMemory{platform::allocate_large, platform::release_large},
                    PackThreads{platform::processor_count(), platform::run_side_by_side});
    content = platform::ByteBuffer();
    if (!platform::write_all(output.file(), stream.data(), stream.size())) return WriteOutcome::write_failed;
    return WriteOutcome::ok;
}

}  // namespace

bool pack_file(const std::string& input_path, const std::string& output_path, std::string_view subject) {
    return convert_plain_to_save(input_path, output_path, write_packed,
                                 {messages::kPackDone, messages::kPackOutOfMemory}, subject);
}

}  // namespace norvak
