// Where a command writes its result, so that a player's save is never lost.
//
// A file on a disk is never written in place. The data goes to a new file beside it (on
// Linux one without a name until it is whole, else ".NAME.norvak-XXXXXX"), which is
// flushed to the disk, given the old one's owner, permissions and attributes, and only then
// renamed over the old one in one step: a failure leaves the old file as it was, and a kill
// or a power cut at any moment leaves the old file or the new one, whole. Two runs onto
// one output each write their own file; the last rename wins. Devices, pipes and consoles
// cannot be replaced and are written directly, in order; so is a file the process already
// has open as standard output or error, or under any name of its own descriptors
// (/dev/fd/N, however spelled), written at its position as any program writing to its own
// output would.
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
    // file that may be written anywhere, in any order. Otherwise a direct output: a device, a
    // pipe, or a file that standard output or error has open.
    bool replaces() const { return !temporary_path_.empty() || unnamed_; }
    // Whether the output is the very file or pipe that standard output is, so the data is
    // not to be mixed with messages.
    bool is_standard_output() const { return is_standard_output_; }

private:
    friend Output open_output(const std::string& path, const File* input);
    friend bool commit_output(Output& output);
    void discard() noexcept;

    File file_;
    // Where the new file goes. On POSIX both are names within folder_, the output's folder
    // opened once, so a folder moved meanwhile neither breaks the run nor keeps its debris.
    std::string temporary_path_;  // empty for a direct output, and for a file with no name yet
    std::string target_path_;     // what the new file is renamed to: links followed
    File folder_;
    File old_;              // the file replaced, for its owner, permissions and attributes
    bool unnamed_ = false;  // the new file has no name until it is complete
    bool is_standard_output_ = false;
};

// Opens `path` for a command's output. Not open when `path` is empty, a directory or a file this
// program may not write, or when it is the very file `input` has open (through any name,
// link or hard link): a command that reads while it writes must not replace its input. Nor
// when the system already tells that the new file could not be put in the old one's place
// (an append-only folder, a file mounted there, another user's file in a sticky folder).
Output open_output(const std::string& path, const File* input);

// Makes the output final: the new file is flushed to the disk, closed and renamed over the
// old one; a direct output is closed. False when any step fails; then the new file is gone
// and the old output is byte for byte what it was.
bool commit_output(Output& output);

// Whether `path` leads where standard output goes, so that what a command says stays out
// of the data it writes there. Known before the output is opened, for the lines that come
// first.
bool names_standard_output(const std::string& path);

}  // namespace norvak::platform
