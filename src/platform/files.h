// The thin file layer the commands stand on. Everything that differs between POSIX and
// Windows lives behind these declarations; callers never see a native API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/byte_buffer.h"

namespace norvak::platform {

// An open native file, closed when it goes out of scope. Move-only.
class File {
public:
    File() = default;
    explicit File(std::intptr_t native) : native_(native) {}
    File(File&& other) noexcept : native_(other.release()) {}
    File& operator=(File&& other) noexcept {
        if (this != &other) {
            File old(release());  // closes what this held
            native_ = other.release();
        }
        return *this;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    bool is_open() const { return native_ != kClosed; }
    std::intptr_t native() const { return native_; }
    std::intptr_t release() {
        std::intptr_t native = native_;
        native_ = kClosed;
        return native;
    }

    static constexpr std::intptr_t kClosed = -1;

private:
    std::intptr_t native_ = kClosed;
};

// Why an input did not open: nothing is there, or a folder is (missing); a file is there
// but may not be read, for want of permission or because another program holds it
// (unreadable).
enum class OpenProblem { missing, unreadable };

// Opens an existing file for reading while letting others read it too (and, on Windows,
// nobody write it). Fails for a directory. On a failure `problem`, when given, says why.
File open_input(const std::string& path, OpenProblem* problem = nullptr);

// The file's length in bytes.
std::optional<std::uint64_t> file_size(const File& file);

// What shows that a file on a disk was changed: its length, and when its data or
// attributes last changed (in the system's own units).
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t changed = 0;
    bool operator==(const FileStamp&) const = default;
};

// The file's stamp now; nothing when the system cannot tell.
std::optional<FileStamp> file_stamp(const File& file);

// Reads up to `size` bytes; returns how many (0 at the end of the file) or -1 on failure.
std::int64_t read_some(File& file, std::uint8_t* buffer, std::size_t size);

// Writes all `size` bytes; false on any failure (a full disk, say).
bool write_all(File& file, const std::uint8_t* data, std::size_t size);

// Whether the file is a plain file on a disk, whose reads and writes may name their offset
// and run from several threads at once; not a pipe, a console or a device.
bool allows_positioned_io(const File& file);

// Reads up to `size` bytes from `offset` on; returns how many (0 past the end of the file)
// or -1 on failure. For files that allow positioned I/O.
std::int64_t read_at(File& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t size);

// Writes all `size` bytes at `offset`; false on any failure. For files that allow
// positioned I/O.
bool write_all_at(File& file, std::uint64_t offset, const std::uint8_t* data, std::size_t size);

// Cuts or extends the file to exactly `size` bytes. For regular files.
bool set_file_length(File& file, std::uint64_t size);

// Closes the file; false when the system reports that the last writes failed.
bool close_file(File& file);

// ---------------------------------------------------------------------------------------
// Built on the calls above, the same on every system.

enum class ReadStatus { ok, read_failed, out_of_memory };

// Reads on from the file's current position, appending to `contents`, until the file ends
// or `contents` holds `limit` bytes: a pipe or a device is read as far as it goes, not as
// far as a size says. A plain file's announced size only sizes the buffer up front.
ReadStatus read_up_to(File& file, std::uint64_t limit, ByteBuffer& contents);

}  // namespace norvak::platform
