// Decode, and the reading, expanding and writing of a save that it shares with the files dropped
// on the program (save_reading.h).
#include <new>
#include <optional>
#include <span>

#include "codec/growing_expand.h"
#include "codec/packed_stream.h"
#include "commands/failure_line.h"
#include "commands/file_commands.h"
#include "commands/messages.h"
#include "commands/save_reading.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/output.h"

namespace norvak {
namespace {

// Expands `stream` into a buffer that grows while the content does not fit, so a lying
// header costs a few doublings rather than the memory it claims. Only one buffer is held
// at a time. Throws std::bad_alloc when the content needs more memory than there is.
void expand_into_memory(std::span<const std::uint8_t> stream, ReadSave& save) {
    auto grow = [&](std::size_t capacity) -> std::optional<std::span<std::uint8_t>> {
        save.content = platform::ByteBuffer();
        save.content.resize(capacity);
        return std::span<std::uint8_t>(save.content);
    };
    save.result = *expand_growing(stream, grow);
}

// Reads the stream, and no more of it than its header can need: an endless input (a device,
// a pipe that never closes) ends there with the right result or a reason.
platform::ReadStatus read_stream(platform::File& input, platform::ByteBuffer& stream) {
    const platform::ReadStatus status = platform::read_up_to(input, kSizeHeaderBytes, stream);
    if (status != platform::ReadStatus::ok || stream.size() < kSizeHeaderBytes) return status;
    return platform::read_up_to(input, longest_stream_size(read_size_header(stream.data())), stream);
}

}  // namespace

ReadSave read_save(const std::string& path) {
    ReadSave save;
    try {
        platform::OpenProblem problem{};
        platform::File input = platform::open_input(path, &problem);
        if (!input.is_open()) {
            save.problem =
                problem == platform::OpenProblem::unreadable ? SaveProblem::unreadable : SaveProblem::missing;
            return save;
        }
        // A file changed while it is read gives a mix of two versions: reported, as tar does.
        // Kept as a flag and a plain stamp: g++ at -O3 takes reads of a checked optional for
        // uninitialised ones.
        const std::optional<platform::FileStamp> stamp =
            platform::allows_positioned_io(input) ? platform::file_stamp(input) : std::nullopt;
        const bool stamped = stamp.has_value();
        const platform::FileStamp before = stamp.value_or(platform::FileStamp{});
        platform::ByteBuffer stream;
        switch (read_stream(input, stream)) {
        case platform::ReadStatus::ok:
            if (stamped && platform::file_stamp(input) != before) {
                save.problem = SaveProblem::unreadable;
                return save;
            }
            break;
        case platform::ReadStatus::read_failed:
            save.problem = SaveProblem::unreadable;
            return save;
        case platform::ReadStatus::out_of_memory:
            throw std::bad_alloc();
        }
        platform::close_file(input);
        expand_into_memory(stream, save);
        save.ends_with_stream = stamped && ends_with_stream(save.result, before.size);
    } catch (const std::bad_alloc&) {
        save.content = platform::ByteBuffer();
        save.problem = SaveProblem::out_of_memory;
        return save;
    }
    if (save.result.status != ExpandStatus::ok) {
        save.content = platform::ByteBuffer();
        save.problem = SaveProblem::damaged;
    }
    return save;
}

void report_problem(const ReadSave& save, std::string_view subject) {
    auto complain = [subject](std::string_view text) { print_failure(platform::ConsoleStream::err, subject, text); };
    switch (save.problem) {
    case SaveProblem::none:
        break;
    case SaveProblem::missing:
        complain(messages::kDecodeInputMissing);
        break;
    case SaveProblem::unreadable:
        complain(messages::kDecodeInputUnreadable);
        break;
    case SaveProblem::out_of_memory:
        complain(messages::kDecodeOutOfMemory);
        break;
    case SaveProblem::damaged:
        complain(std::string(messages::kDecodeDamagedBefore) + describe_damage(save.result) + ".");
        break;
    }
}

bool write_content(ReadSave& save, const std::string& output_path, std::string_view subject) {
    auto complain = [subject](std::string_view text) { print_failure(platform::ConsoleStream::err, subject, text); };
    platform::Output output = platform::open_output(output_path, nullptr);
    if (!output.is_open()) {
        complain(messages::kDecodeOutputUnopened);
        return false;
    }
    const auto content_size = static_cast<std::size_t>(save.result.content_size);
    if (!platform::write_all(output.file(), save.content.data(), content_size) || !platform::commit_output(output)) {
        complain(messages::kDecodeOutputUnwritable);
        return false;
    }
    save.content = platform::ByteBuffer();
    // Data written to standard output itself stays clean of the message.
    platform::print_line(output.is_standard_output() ? platform::ConsoleStream::err : platform::ConsoleStream::out,
                         messages::kDecodeDone, output_path);
    return true;
}

bool decode_file(const std::string& input_path, const std::string& output_path, std::string_view subject) {
    // Everything is read and expanded before the output is opened, and the output is
    // replaced only once the new content is whole on the disk: a failed Decode leaves the
    // output as it was, and a file can be decoded onto itself.
    ReadSave save = read_save(input_path);
    if (save.problem != SaveProblem::none) {
        report_problem(save, subject);
        return false;
    }
    return write_content(save, output_path, subject);
}

}  // namespace norvak
