// Loaded into the program (LD_PRELOAD) by the tests: a file system without unnamed files
// (FAT, older NFS and overlay mounts), which refuses O_TMPFILE with EOPNOTSUPP. The program
// must then write a named new file and still leave nothing behind when it is stopped.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

namespace {

bool unnamed(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

// The mode follows the flags only when they ask for one.
mode_t mode_in(int flags, va_list rest) {
    return ((flags & O_CREAT) != 0 || unnamed(flags)) ? static_cast<mode_t>(va_arg(rest, unsigned)) : 0;
}

// Straight to the kernel, with no need to look up the C library's own open.
int open_named(int folder, const char* path, int flags, mode_t mode) {
    if (unnamed(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_openat, folder, path, flags, mode));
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
