// What Encode and Pack share (plain_to_save.h): the files opened and checked, a plain input read
// whole, the failure lines, and the output made final only once the new one is whole.
#include "commands/plain_to_save.h"

#include <new>

#include "codec/packed_stream.h"
#include "commands/failure_line.h"
#include "commands/messages.h"
#include "platform/console.h"

namespace norvak {
namespace {

std::string_view failure_text(WriteOutcome outcome) {
    switch (outcome) {
    case WriteOutcome::read_failed:
        return messages::kEncodeInputUnreadable;
    case WriteOutcome::too_large:
        return messages::kEncodeInputTooLarge;
    default:
        return messages::kEncodeOutputUnwritable;
    }
}

}  // namespace

WriteOutcome read_whole_plain(platform::File& input, platform::ByteBuffer& content) {
    // One byte past the largest content tells that the input is too large.
    switch (platform::read_up_to(input, kMaxContentBytes + 1, content)) {
    case platform::ReadStatus::ok:
        break;
    case platform::ReadStatus::read_failed:
        return WriteOutcome::read_failed;
    case platform::ReadStatus::out_of_memory:
        throw std::bad_alloc();
    }
    return content.size() > kMaxContentBytes ? WriteOutcome::too_large : WriteOutcome::ok;
}

bool convert_plain_to_save(const std::string& input_path, const std::string& output_path, SaveStreamWriter write_stream,
                           const SaveTexts& texts, std::string_view subject) {
    // A failure line sent where the data goes would become part of it.
    const platform::ConsoleStream failures =
        platform::names_standard_output(output_path) ? platform::ConsoleStream::err : platform::ConsoleStream::out;
    auto say = [failures, subject](std::string_view text) { print_failure(failures, subject, text); };
    platform::OpenProblem problem{};
    platform::File input = platform::open_input(input_path, &problem);
    if (!input.is_open()) {
        say(problem == platform::OpenProblem::unreadable ? messages::kEncodeInputUnreadable
                                                         : messages::kEncodeInputMissing);
        return false;
    }
    // A file on a disk says its size: from 2^31 bytes on the header would read as stored
    // mode, so refuse before the output is touched. Pipes and devices are judged as they
    // are read.
    std::optional<platform::FileStamp> before;
    if (platform::allows_positioned_io(input)) {
        before = platform::file_stamp(input);
        if (!before) {
            say(messages::kEncodeInputUnreadable);
            return false;
        }
        if (before->size > kMaxContentBytes) {
            say(failure_text(WriteOutcome::too_large));
            return false;
        }
    }
    // Opened only now, so a missing or unusable input never costs a thing.
    platform::Output output = platform::open_output(output_path, &input);
    if (!output.is_open()) {
        say(messages::kEncodeOutputUnopened);
        return false;
    }

    WriteOutcome outcome = WriteOutcome::ok;
    bool out_of_memory = false;
    try {
        outcome = write_stream(input, output);
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
    }
    // A file changed while it was read gives a mix of two versions: reported, as tar does.
    if (!out_of_memory && outcome == WriteOutcome::ok && before && platform::file_stamp(input) != before)
        outcome = WriteOutcome::read_failed;
    platform::close_file(input);
    if (!out_of_memory && outcome == WriteOutcome::ok && !platform::commit_output(output))
        outcome = WriteOutcome::write_failed;

    if (out_of_memory || outcome != WriteOutcome::ok) {
        output = platform::Output();  // the new file goes; the old output stays as it was
        say(out_of_memory ? texts.out_of_memory : failure_text(outcome));
        return false;
    }
    // Data written to standard output itself stays clean of the message.
    platform::print_line(output.is_standard_output() ? platform::ConsoleStream::err : platform::ConsoleStream::out,
                         texts.done, output_path);
    return true;
}

}  // namespace norvak
