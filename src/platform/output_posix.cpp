// Outputs on POSIX: a file without a name on Linux (else a named one, removed on a signal),
// checked up front that it may replace the old one, then flushed, given its metadata and renamed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <cstdint>
#include <optional>

#include "platform/kept_metadata.h"
#include "platform/output.h"
#include "platform/output_name.h"
#include "platform/own_descriptors.h"
#include "platform/signal_cleanup.h"
#include "platform/standard_streams.h"

namespace norvak::platform {
namespace {

int fd_of(const File& file) { return static_cast<int>(file.native()); }

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A standard stream closed at the start has /dev/null in its place: no stream of the run.
bool same_as_descriptor(const struct stat& info, int fd) {
    struct stat open {};
    return !missing_at_start(fd) && ::fstat(fd, &open) == 0 && same_file(open, info);
}

// The open stream `path` means: one named by its descriptor, or the file standard output
// or standard error already has open, under any name.
std::optional<int> open_stream_named(const std::string& path) {
    if (std::optional<int> fd = descriptor_named(path)) return fd;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO})
        if (same_as_descriptor(info, fd)) return fd;
    return std::nullopt;
}

// Opens the folder `path` puts its file in and gives the file's name there, following a
// last link to where it leads, so that the link stays a link. Only names from here on:
// however deep the folder, and wherever it is moved meanwhile.
bool locate(const std::string& path, File& folder, std::string& name) {
    auto open_folder = [](int base, const std::string& directory) {
        // Read access lets the rename be flushed to the disk; a folder that may be searched
        // but not read still takes the new file.
        int fd = ::openat(base, directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) fd = ::openat(base, directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        return File(fd);
    };
    folder = open_folder(AT_FDCWD, directory_of(path));
    name = name_of(path);
    constexpr int kMaxLinks = 40;  // as the system's own limit on a chain of links
    for (int hop = 0; folder.is_open() && hop < kMaxLinks; ++hop) {
        if (name.empty() || name == "." || name == "..") return false;
        std::string link;
        if (!link_target(fd_of(folder), name, link))
            return errno == EINVAL || errno == ENOENT;  // no link: the file itself, or none yet
        folder = open_folder(link.front() == '/' ? AT_FDCWD : fd_of(folder), directory_of(link));
        name = name_of(link);
    }
    return false;
}

// Gives the unnamed new file the name `name` in the folder; false, errno set, when it
// cannot (EEXIST: the name is taken).
bool link_new_file(const File& folder, const File& file, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_of(file));
    if (::linkat(AT_FDCWD, self.c_str(), fd_of(folder), name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    // Without /proc, the same by the descriptor (which needs a privilege).
    return errno == ENOENT && ::linkat(fd_of(file), "", fd_of(folder), name.c_str(), AT_EMPTY_PATH) == 0;
}

// Names the unnamed new file within the folder, under a temporary name of its own.
bool name_new_file(const File& folder, const File& file, const std::string& target, std::string& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = temporary_name(target);
        if (link_new_file(folder, file, temporary)) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

// What the system says of a folder or a file that no permission bit shows. (An immutable
// one, or an append-only file, already refuses what opening the output asks.)
struct Attributes {
    bool append_only = false;  // a folder that adds names, and never removes or replaces one
    bool mount_point = false;  // something is mounted on it, which no rename may replace
};

Attributes attributes_of(const File& file) {
    Attributes found;
#if defined(__linux__) && defined(STATX_ATTR_MOUNT_ROOT)
    struct statx info {};
    if (::statx(fd_of(file), "", AT_EMPTY_PATH, STATX_BASIC_STATS, &info) == 0) {
        auto has = [&info](std::uint64_t bit) { return (info.stx_attributes_mask & info.stx_attributes & bit) != 0; };
        found.append_only = has(STATX_ATTR_APPEND);
        found.mount_point = has(STATX_ATTR_MOUNT_ROOT);
    }
#else
    (void)file;
#endif
    return found;
}

// Whether this process may replace anyone's file in a sticky folder (CAP_FOWNER).
bool overrides_sticky_folders() {
#ifdef __linux__
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) == 0) return (data[0].effective & (1u << CAP_FOWNER)) != 0;
#endif
    return ::geteuid() == 0;
}

// Whether the rename over the old file will be allowed once the work is done, as far as the
// system can tell now: the folder gives up the old name (it is not append-only, and in a
// sticky folder the folder or the file is the user's), and the old file is no mount point
// (a file bind-mounted there).
bool replaceable(const File& folder, const struct stat& folder_info, const File& old, const struct stat& old_info) {
    if (attributes_of(folder).append_only) return false;
#if defined(__linux__) && defined(STATX_ATTR_MOUNT_ROOT)
    // Only statx can say: an overlay may give its files another device than its folders.
    if (attributes_of(old).mount_point) return false;
#else
    // Elsewhere a file on another device than its folder is mounted there.
    if (old_info.st_dev != folder_info.st_dev) return false;
#endif
    const uid_t user = ::geteuid();
    return (folder_info.st_mode & S_ISVTX) == 0 || user == folder_info.st_uid || user == old_info.st_uid ||
           overrides_sticky_folders();
}

}  // namespace

void Output::discard() noexcept {
    close_file(file_);
    if (!temporary_path_.empty()) {
        ::unlinkat(fd_of(folder_), temporary_path_.c_str(), 0);
        forget_on_signal();
    }
    temporary_path_.clear();
    unnamed_ = false;
}

bool names_standard_output(const std::string& path) {
    const std::optional<int> fd = open_stream_named(path);
    if (!fd) return false;
    struct stat info {};
    return *fd == STDOUT_FILENO || (::fstat(*fd, &info) == 0 && same_as_descriptor(info, STDOUT_FILENO));
}

Output open_output(const std::string& path, const File* input) {
    Output output;
    if (path.empty()) return output;
    struct stat input_info {};
    const bool has_input = input != nullptr && ::fstat(fd_of(*input), &input_info) == 0;

    if (const std::optional<int> stream = open_stream_named(path)) {
        // Written through, at its position: an append stays an append. A stream that was
        // closed at the start is none.
        const int flags = ::fcntl(*stream, F_GETFL);
        struct stat info {};
        if (missing_at_start(*stream) || flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(*stream, &info) != 0 ||
            S_ISDIR(info.st_mode) || (has_input && same_file(info, input_info)))
            return output;
        output.file_ = File(::fcntl(*stream, F_DUPFD_CLOEXEC, 3));
        output.is_standard_output_ = same_as_descriptor(info, STDOUT_FILENO);
        return output;
    }

    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) return output;
    if (exists && !S_ISREG(info.st_mode)) {
        // A device, a pipe or a FIFO: nothing to replace.
        output.file_ = File(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
        if (output.is_open() && ::fstat(fd_of(output.file_), &info) == 0)
            output.is_standard_output_ = same_as_descriptor(info, STDOUT_FILENO);
        return output;
    }
    if (!exists && errno != ENOENT) return output;

    File folder;
    std::string target;
    if (!locate(path, folder, target)) return output;
    // Opening for writing changes nothing, and answers whether the file may be written
    // exactly as writing it in place would have.
    File old(::openat(fd_of(folder), target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
    if (old.is_open()) {
        if (::fstat(fd_of(old), &info) != 0 || !S_ISREG(info.st_mode) || (has_input && same_file(info, input_info)))
            return output;
    } else if (errno != ENOENT) {
        return output;
    }
    // Known now, not after all the work: an output whose rename would be refused is refused
    // before anything is written.
    struct stat folder_info {};
    if (::fstat(fd_of(folder), &folder_info) != 0) return output;
    if (old.is_open() && !replaceable(folder, folder_info, old, info)) return output;

    // A new output gets the usual permissions (the umask applies); a replacement gets the
    // old file's when it is complete.
    const mode_t mode = old.is_open() ? 0600 : 0666;
#ifdef O_TMPFILE
    // Linux: a file with no name until it is complete, which nothing outlives.
    output.file_ = File(::openat(fd_of(folder), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    output.unnamed_ = output.is_open();
    if (!output.is_open() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return output;
#endif
    if (!output.is_open()) {
        // A file system without unnamed files: a named one, removed again if the run is
        // interrupted. Never in an append-only folder, which would keep it for ever.
        // Interruptions wait until the handler knows the name, so one that comes as the file
        // is made removes it too.
        if (attributes_of(folder).append_only) return output;
        const SignalsHeld held;
        for (int attempt = 0; attempt < 100 && !output.is_open(); ++attempt) {
            std::string temporary = temporary_name(target);
            output.file_ = File(
                ::openat(fd_of(folder), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
            if (output.is_open()) {
                remove_on_signal(fd_of(folder), temporary);
                output.temporary_path_ = std::move(temporary);
            } else if (errno != EEXIST) {
                return output;
            }
        }
        if (!output.is_open()) return output;
    }
    output.folder_ = std::move(folder);
    output.old_ = std::move(old);
    output.target_path_ = std::move(target);
    return output;
}

bool commit_output(Output& output) {
    if (!output.replaces()) return close_file(output.file_);
    if (output.old_.is_open()) keep_metadata(fd_of(output.old_), fd_of(output.file_));
    // The data must be on the disk before the name points at it, or a power cut after the
    // rename could leave an empty or partial file under the old name.
    bool done = ::fsync(fd_of(output.file_)) == 0;
    {
        // An interruption between naming the file and renaming it would leave it behind.
        const SignalsHeld held;
        bool in_place = false;  // named by the output's own name already: no rename
        if (done && output.unnamed_) {
            // A new output takes its name at once, and a failure leaves no name behind. Only
            // a file to replace, or a name another run took meanwhile, needs a temporary name
            // and a rename; never in an append-only folder, which could not give it up.
            if (!output.old_.is_open()) {
                in_place = link_new_file(output.folder_, output.file_, output.target_path_);
                done = in_place || (errno == EEXIST && !attributes_of(output.folder_).append_only);
            }
            std::string temporary;
            if (in_place) {
                temporary = output.target_path_;  // removed again should the close fail
            } else if (done) {
                done = name_new_file(output.folder_, output.file_, output.target_path_, temporary);
            }
            if (done) output.temporary_path_ = std::move(temporary);
        }
        done = close_file(output.file_) && done;
        if (done && !in_place)
            done = ::renameat(fd_of(output.folder_), output.temporary_path_.c_str(), fd_of(output.folder_),
                              output.target_path_.c_str()) == 0;
        if (!done) {
            output.discard();
            return false;
        }
        output.temporary_path_.clear();
        output.unnamed_ = false;
        forget_on_signal();
    }
    // And the rename itself, which lives in the folder.
    ::fsync(fd_of(output.folder_));
    output.folder_ = File();
    output.old_ = File();
    return true;
}

}  // namespace norvak::platform
