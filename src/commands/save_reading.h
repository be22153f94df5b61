// A save read into memory and expanded, as Decode does it: shared by Decode and the files
// dropped on the program, which read and expand a file once to learn whether it is a save
// and, when it is, write what they expanded.
#pragma once

#include <string>
#include <string_view>

#include "codec/packed_stream.h"
#include "platform/byte_buffer.h"

namespace norvak {

enum class SaveProblem { none, missing, unreadable, out_of_memory, damaged };

struct ReadSave {
    SaveProblem problem = SaveProblem::none;
    ExpandResult result;           // how the expansion ended, once the file was read
    platform::ByteBuffer content;  // with no problem: exactly the content
    // The input is a file on a disk that ends with its stream (codec: ends_with_stream).
    bool ends_with_stream = false;
};

// Reads the file at `path`, no more of it than its size header can need (an endless input
// ends there), and expands it into memory.
ReadSave read_save(const std::string& path);

// Prints Decode's line for the problem that left `save` without content, on standard error:
// after "SUBJECT: " when a subject is given.
void report_problem(const ReadSave& save, std::string_view subject);

// Writes the content of `save` (which has no problem) to `output_path`, replacing the file
// there only once the new one is whole, and prints Decode's line: done, or why not. The
// content is released before the line.
bool write_content(ReadSave& save, const std::string& output_path, std::string_view subject);

}  // namespace norvak
