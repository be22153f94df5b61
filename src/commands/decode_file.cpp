#include <new>
#include <optional>
#include <span>

#include "codec/growing_expand.h"
#include "codec/packed_stream.h"
#include "commands/file_commands.h"
#include "commands/messages.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/output.h"

namespace norvak {
namespace {

void complain(std::string_view text) { platform::print_line(platform::ConsoleStream::err, text); }

struct DecodedContent {
    ExpandResult result;
    platform::ByteBuffer content;
};

// Expands `stream` into a buffer that grows while the content does not fit, so a lying
// header costs a few doublings rather than the memory it claims. Only one buffer is held
// at a time. Throws std::bad_alloc when the content needs more memory than there is.
DecodedContent expand_into_memory(std::span<const std::uint8_t> stream) {
    DecodedContent decoded;
    auto grow = [&](std::size_t capacity) -> std::optional<std::span<std::uint8_t>> {
        decoded.content = platform::ByteBuffer();
        decoded.content.resize(capacity);
        return std::span<std::uint8_t>(decoded.content);
    };
    decoded.result = *expand_growing(stream, grow);
    return decoded;
}

// Reads the stream, and no more of it than its header can need: an endless input (a device,
// a pipe that never closes) ends there with the right result or a reason.
platform::ReadStatus read_stream(platform::File& input, platform::ByteBuffer& stream) {
    const platform::ReadStatus status = platform::read_up_to(input, kSizeHeaderBytes, stream);
    if (status != platform::ReadStatus::ok || stream.size() < kSizeHeaderBytes) return status;
    return platform::read_up_to(input, longest_stream_size(read_size_header(stream.data())), stream);
}

}  // namespace

bool decode_file(const std::string& input_path, const std::string& output_path) {
    // Everything is read and expanded before the output is opened, and the output is
    // replaced only once the new content is whole on the disk: a failed Decode leaves the
    // output as it was, and a file can be decoded onto itself.
    DecodedContent decoded;
    try {
        platform::OpenProblem problem{};
        platform::File input = platform::open_input(input_path, &problem);
        if (!input.is_open()) {
            complain(problem == platform::OpenProblem::unreadable ? messages::kDecodeInputUnreadable
                                                                  : messages::kDecodeInputMissing);
            return false;
        }
        // A file changed while it is read gives a mix of two versions: reported, as tar does.
        const std::optional<platform::FileStamp> before =
            platform::allows_positioned_io(input) ? platform::file_stamp(input) : std::nullopt;
        platform::ByteBuffer stream;
        switch (read_stream(input, stream)) {
        case platform::ReadStatus::ok:
            if (before && platform::file_stamp(input) != before) {
                complain(messages::kDecodeInputUnreadable);
                return false;
            }
            break;
        case platform::ReadStatus::read_failed:
            complain(messages::kDecodeInputUnreadable);
            return false;
        case platform::ReadStatus::out_of_memory:
            throw std::bad_alloc();
        }
        platform::close_file(input);
        decoded = expand_into_memory(stream);
    } catch (const std::bad_alloc&) {
        complain(messages::kDecodeOutOfMemory);
        return false;
    }
    if (decoded.result.status != ExpandStatus::ok) {
        complain(std::string(messages::kDecodeDamagedBefore) + describe_damage(decoded.result) + ".");
        return false;
    }

    platform::Output output = platform::open_output(output_path, nullptr);
    if (!output.is_open()) {
        complain(messages::kDecodeOutputUnopened);
        return false;
    }
    const std::uint8_t* content = decoded.content.data();
    const auto content_size = static_cast<std::size_t>(decoded.result.content_size);
    if (!platform::write_all(output.file(), content, content_size) || !platform::commit_output(output)) {
        complain(messages::kDecodeOutputUnwritable);
        return false;
    }
    decoded.content = platform::ByteBuffer();
    // Data written to standard output itself stays clean of the message.
    platform::print_line(output.is_standard_output() ? platform::ConsoleStream::err : platform::ConsoleStream::out,
                         messages::kDecodeDone, output_path);
    return true;
}

}  // namespace norvak
