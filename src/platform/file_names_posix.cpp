// Names in a folder on POSIX: stat for files and folders, the listing without dot names, and a
// claim as an empty file made with O_EXCL.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/file_names.h"

namespace norvak::platform {

bool names_a_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool names_a_folder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> files_in_folder(const std::string& path) {
    const std::string folder = !path.empty() && path.back() == '/' ? path : path + '/';
    std::vector<std::string> files;
    DIR* listing = ::opendir(path.c_str());
    if (listing == nullptr) return files;
    while (const dirent* entry = ::readdir(listing)) {
        struct stat info {};
        if (entry->d_name[0] != '.' && ::fstatat(::dirfd(listing), entry->d_name, &info, 0) == 0 &&
            S_ISREG(info.st_mode))
            files.push_back(folder + entry->d_name);
    }
    ::closedir(listing);
    std::sort(files.begin(), files.end());
    return files;
}

// Files are dropped on the program only on Windows (platform/console.h: has_own_console):
// here a claim is a plain empty file.
Claim claim_name(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? Claim::taken : Claim::refused;
    }
    ::close(fd);
    return Claim::made;
}

void keep_claimed(const std::string&) {}

void remove_claimed(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace norvak::platform
