// Loaded into the program (LD_PRELOAD) by the tests: a file system without unnamed files
// (FAT, older NFS and overlay mounts), which refuses O_TMPFILE with EOPNOTSUPP, or a kernel
// older than O_TMPFILE, which takes it for O_DIRECTORY and fails with EISDIR (with
// NORVAK_TMPFILE_ERROR=EISDIR; EINVAL likewise). The program must then write a named new
// file and still leave nothing behind when it is stopped, even at the moment the file is
// made.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool unnamed(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

// The mode follows the flags only when they ask for one.
mode_t mode_in(int flags, va_list rest) {
    return ((flags & O_CREAT) != 0 || unnamed(flags)) ? static_cast<mode_t>(va_arg(rest, unsigned)) : 0;
}

// With NORVAK_INTERRUPT_AT_CREATE=N, signal N arrives the moment a new file is made,
// before the program has its descriptor: the worst moment for a stop.
void interrupt_if_asked() {
    if (const char* signal = std::getenv("NORVAK_INTERRUPT_AT_CREATE")) ::raise(std::atoi(signal));
}

// Straight to the kernel, with no need to look up the C library's own open.
int open_named(int folder, const char* path, int flags, mode_t mode) {
    if (unnamed(flags)) {
        const char* error = std::getenv("NORVAK_TMPFILE_ERROR");
        errno = EOPNOTSUPP;
        if (error != nullptr && std::strcmp(error, "EISDIR") == 0) errno = EISDIR;
        if (error != nullptr && std::strcmp(error, "EINVAL") == 0) errno = EINVAL;
        return -1;
    }
    const int fd = static_cast<int>(::syscall(SYS_openat, folder, path, flags, mode));
    if (fd >= 0 && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) interrupt_if_asked();
    return fd;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = mode_in(flags, rest);
    va_end(rest);
    return open_named(AT_FDCWD, path, flags, mode);
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = mode_in(flags, rest);
    va_end(rest);
    return open_named(folder, path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) __attribute__((alias("open")));
extern "C" int openat64(int folder, const char* path, int flags, ...) __attribute__((alias("openat")));
