#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/output.h"
#include "platform/output_name.h"

namespace norvak::platform {
namespace {

int fd_of(const File& file) { return static_cast<int>(file.native()); }

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool is_standard_output(const struct stat& info) {
    struct stat out {};
    return ::fstat(STDOUT_FILENO, &out) == 0 && same_file(out, info);
}

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name that does not exist yet may still be a link to where the file is to be made:
// follow it there, so that the link stays a link.
std::string where_to_create(std::string path) {
    constexpr int kMaxLinks = 40;  // as the system's own limit on a chain of links
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return path;
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : directory_of(path) + "/" + target;
    }
    return path;
}

// The existing file's real place, or nothing when it is not a file this program may write
// or is the file `input` has open.
bool check_existing(const std::string& path, const File* input, struct stat& info, std::string& target) {
    // Opening for writing changes nothing, and answers whether the file may be written
    // exactly as writing it in place would have.
    File probe(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (!probe.is_open() || ::fstat(fd_of(probe), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    struct stat input_info {};
    if (input != nullptr && ::fstat(fd_of(*input), &input_info) == 0 && same_file(input_info, info)) return false;
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return false;
    target = real;
    std::free(real);
    return true;
}

}  // namespace

void Output::discard() noexcept {
    close_file(file_);
    if (!temporary_path_.empty()) ::unlink(temporary_path_.c_str());
    temporary_path_.clear();
}

Output open_output(const std::string& path, const File* input) {
    Output output;
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) return output;
    if (exists && !S_ISREG(info.st_mode)) {
        // A device, a pipe or a FIFO: nothing to replace.
        output.file_ = File(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
        if (output.is_open() && ::fstat(fd_of(output.file_), &info) == 0)
            output.is_standard_output_ = is_standard_output(info);
        return output;
    }
    std::string target;
    if (exists) {
        if (!check_existing(path, input, info, target)) return output;
    } else {
        if (errno != ENOENT) return output;
        target = where_to_create(path);
    }

    const std::string directory = directory_of(target);
    for (int attempt = 0; attempt < 100 && !output.is_open(); ++attempt) {
        std::string temporary = directory + "/" + temporary_name(name_of(target));
        // A new output gets the usual permissions (the umask applies); a replacement gets
        // the old file's below.
        output.file_ = File(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666));
        if (output.is_open())
            output.temporary_path_ = std::move(temporary);
        else if (errno != EEXIST)
            return output;
    }
    if (!output.is_open()) return output;
    output.target_path_ = std::move(target);
    if (exists) {
        // Keep the old file's owner (only root can give a file away; anyone else makes it
        // their own, as an editor that saves this way does) and its permission bits.
        [[maybe_unused]] const int owned = ::fchown(fd_of(output.file_), info.st_uid, info.st_gid);
        [[maybe_unused]] const int moded = ::fchmod(fd_of(output.file_), info.st_mode & 07777);
        output.is_standard_output_ = is_standard_output(info);
    }
    return output;
}

bool commit_output(Output& output) {
    if (!output.replaces()) return close_file(output.file_);
    // The data must be on the disk before the name points at it, or a power cut after the
    // rename could leave an empty or partial file under the old name.
    bool done = ::fsync(fd_of(output.file_)) == 0;
    done = close_file(output.file_) && done;
    if (done) done = ::rename(output.temporary_path_.c_str(), output.target_path_.c_str()) == 0;
    if (!done) {
        output.discard();
        return false;
    }
    output.temporary_path_.clear();
    // And the rename itself, which lives in the folder.
    const int folder = ::open(directory_of(output.target_path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

}  // namespace norvak::platform
