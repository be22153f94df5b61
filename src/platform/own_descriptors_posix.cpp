// Whether a path names one of the process's own descriptors (/dev/stdout, /proc/self/fd/N, through
// any links), with the path and link helpers that the output shares.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

#include "platform/files.h"
#include "platform/own_descriptors.h"

namespace norvak::platform {

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool link_target(int folder, const std::string& name, std::string& target) {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
        if (length < 0) return false;
        if (static_cast<std::size_t>(length) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(length));
            if (!target.empty()) return true;
            errno = ENOENT;  // no system makes such a link
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<int> descriptor_named(const std::string& path) {
    // Where a system has no such links, the usual names all the same.
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    // The folders, held open while they are compared: procfs numbers a folder as it is
    // looked up, so a folder let go might come back under another number.
    std::vector<File> folders;
    std::vector<struct stat> identities;
    for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd", "/dev/fd"}) {
        File folder(::open(own, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat info {};
        if (!folder.is_open() || ::fstat(static_cast<int>(folder.native()), &info) != 0) continue;
        folders.push_back(std::move(folder));
        identities.push_back(info);
    }
    std::string name = path;
    constexpr int kMaxLinks = 40;  // as the system's own limit on a chain of links
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat folder {};
        if (::stat(directory_of(name).c_str(), &folder) == 0) {
            for (const struct stat& own : identities) {
                if (own.st_dev != folder.st_dev || own.st_ino != folder.st_ino) continue;
                const std::string number = name_of(name);
                int fd = -1;
                const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
                return error == std::errc() && end == number.data() + number.size() && fd >= 0 ? fd : -1;
            }
        }
        // A link (/dev/stdout, say) leads on; anything else is no descriptor.
        std::string target;
        if (!link_target(AT_FDCWD, name, target)) return std::nullopt;
        name = target.front() == '/' ? target : directory_of(name) + "/" + target;
    }
    return std::nullopt;
}

}  // namespace norvak::platform
