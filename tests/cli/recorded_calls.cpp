// Loaded into the program (LD_PRELOAD) by the tests: with NORVAK_CALL_LOG=PATH, each flush
// to the disk and each naming of a file is written to PATH as a line ("fsync file",
// "fsync folder", "link", "rename"), in order, so that a test sees what no file shows: that
// the data reached the disk before its name did, and the name after.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

void record(const char* line) {
    const char* log = std::getenv("NORVAK_CALL_LOG");
    if (log == nullptr) return;
    const int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT, 0644));
    if (fd < 0) return;
    ::syscall(SYS_write, fd, line, std::strlen(line));
    ::syscall(SYS_write, fd, "\n", 1);
    ::close(fd);
}

}  // namespace

extern "C" int fsync(int fd) {
    struct stat info {};
    record(::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) ? "fsync folder" : "fsync file");
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
    record("link");
    return static_cast<int>(::syscall(SYS_linkat, from_folder, from, to_folder, to, flags));
}

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) {
    record("rename");
    return static_cast<int>(::syscall(SYS_renameat, from_folder, from, to_folder, to));
}
