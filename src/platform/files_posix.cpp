// The file layer on POSIX: descriptors, reads and writes retried after a signal and cut to 1 GiB a
// call, and a standard input closed at the start taken as no input.
#include "platform/files.h"

#include "platform/file_names.h"
#include "platform/own_descriptors.h"
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace norvak::platform {
namespace {

int fd_of(const File& file) { return static_cast<int>(file.native()); }

// One read or write call moves at most this much, well inside ssize_t on every target.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

}  // namespace

File::~File() {
    if (is_open()) ::close(fd_of(*this));
}

File open_input(const std::string& path, OpenProblem* problem) {
    // Standard input closed at the start (`<&-`) holds /dev/null in its place: no input.
    if (const std::optional<int> fd = descriptor_named(path); fd && missing_at_start(*fd)) {
        if (problem != nullptr) *problem = OpenProblem::missing;
        return File();
    }
    File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.is_open()) {
        // What the name holds, asked of the folder: it answers without reading the file.
        if (problem != nullptr) *problem = names_a_file(path) ? OpenProblem::unreadable : OpenProblem::missing;
        return file;
    }
    struct stat info {};
    if (::fstat(fd_of(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        if (problem != nullptr) *problem = OpenProblem::missing;
        return File();
    }
    return file;
}

std::optional<std::uint64_t> file_size(const File& file) {
    struct stat info {};
    if (::fstat(fd_of(file), &info) != 0 || info.st_size < 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

std::optional<FileStamp> file_stamp(const File& file) {
    struct stat info {};
    if (::fstat(fd_of(file), &info) != 0 || info.st_size < 0) return std::nullopt;
    constexpr std::int64_t kNanoseconds = 1000000000;
    return FileStamp{static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_ctim.tv_sec) * kNanoseconds + info.st_ctim.tv_nsec};
}

std::int64_t read_some(File& file, std::uint8_t* buffer, std::size_t size) {
    for (;;) {
        ssize_t got = ::read(fd_of(file), buffer, std::min(size, kMaxTransfer));
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

bool write_all(File& file, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t put = ::write(fd_of(file), data, std::min(size, kMaxTransfer));
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool allows_positioned_io(const File& file) {
    struct stat info {};
    return ::fstat(fd_of(file), &info) == 0 && S_ISREG(info.st_mode);
}

std::int64_t read_at(File& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return -1;
    for (;;) {
        ssize_t got = ::pread(fd_of(file), buffer, std::min(size, kMaxTransfer), static_cast<off_t>(offset));
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

bool write_all_at(File& file, std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
        ssize_t put = ::pwrite(fd_of(file), data, std::min(size, kMaxTransfer), static_cast<off_t>(offset));
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) return false;
        data += put;
        offset += static_cast<std::uint64_t>(put);
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool close_file(File& file) {
    if (!file.is_open()) return true;
    // The descriptor is gone after close() whatever it reports, so never retry it.
    return ::close(static_cast<int>(file.release())) == 0;
}

bool set_file_length(File& file, std::uint64_t size) {
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    return ::ftruncate(fd_of(file), static_cast<off_t>(size)) == 0;
}

}  // namespace norvak::platform
