// Loaded into the program (LD_PRELOAD) by the tests: a disk that takes every write at an
// offset past its first 4 KiB and keeps none of it, so that a test of the largest content
// a save holds needs no 2 GiB of disk. The file still grows to its full length, read back
// as zeros past what was kept.
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr off_t kKeptBytes = 4096;

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    if (offset >= kKeptBytes) return static_cast<ssize_t>(size);
    return ::syscall(SYS_pwrite64, fd, data, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) __attribute__((alias("pwrite")));
