// Encode and Pack share everything but the way they turn a plain file into a packed stream:
// how the files are opened and checked, how failures are reported, and how the output is
// replaced only when the new one is whole.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/output.h"

namespace norvak {

enum class WriteOutcome { ok, read_failed, write_failed, too_large };

// Writes the whole packed stream for what `input` holds, read to its end, to `output`.
// May throw std::bad_alloc.
using SaveStreamWriter = WriteOutcome (*)(platform::File& input, platform::Output& output);

// Reads all of `input` into `content`, to its end: read_failed, too_large past the largest
// content a size header can describe, else ok. Throws std::bad_alloc.
WriteOutcome read_whole_plain(platform::File& input, platform::ByteBuffer& content);

// The lines that differ between the commands.
struct SaveTexts {
    std::string_view done;  // followed by the output path
    std::string_view out_of_memory;
};

// Opens the input, refuses inputs a size header cannot describe, opens the output only
// then, runs `write_stream`, makes the output final and prints one line: `texts.done` +
// the output path, or why it failed (the old output then being as it was), after
// "SUBJECT: " when a subject is given.
bool convert_plain_to_save(const std::string& input_path, const std::string& output_path, SaveStreamWriter write_stream,
                           const SaveTexts& texts, std::string_view subject);

}  // namespace norvak
