// Where a command writes its result, so that a player's save is never lost.
//
// A file on a disk is never written in place. The data goes to a new file beside it, named
// ".NAME.norvak-XXXXXX", which is flushed to the disk and only then renamed over the old
// one in one step: a failure leaves the old file as it was, and a kill or a power cut at
// any moment leaves the old file or the new one, whole. Two runs onto one output each
// write their own file; the last rename wins. Devices, pipes and consoles cannot be
// replaced and are written directly, in order.
#pragma once

#include <string>

#include "platform/files.h"

namespace norvak::platform {

class Output {
public:
    Output() = default;
    Output(Output&& other) noexcept;
    Output& operator=(Output&& other) noexcept;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    // An output never committed leaves nothing behind: its new file is removed.
    ~Output();

    bool is_open() const { return file_.is_open(); }
    File& file() { return file_; }
    // Whether the data goes to a new file that replaces the output at the end: a plain
    // file that may be written anywhere, in any order. Otherwise a device or a pipe.
    bool replaces() const { return !temporary_path_.empty(); }
    // Whether the output is the very file or pipe that standard output is, so the data is
    // not to be mixed with messages.
    bool is_standard_output() const { return is_standard_output_; }

private:
    friend Output open_output(const std::string& path, const File* input);
    friend bool commit_output(Output& output);
    void discard() noexcept;

    File file_;
    std::string temporary_path_;  // empty for a direct output
    std::string target_path_;     // what the new file is renamed to: links followed
    bool is_standard_output_ = false;
};

// Opens `path` for a command's output. Not open when `path` is a directory or a file this
// program may not write, or when it is the very file `input` has open (through any name,
// link or hard link): a command that reads while it writes must not replace its input.
Output open_output(const std::string& path, const File* input);

// Makes the output final: the new file is flushed to the disk, closed and renamed over the
// old one; a direct output is closed. False when any step fails; then the new file is gone
// and the old output is byte for byte what it was.
bool commit_output(Output& output);

}  // namespace norvak::platform
