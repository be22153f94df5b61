// Loaded into the program (LD_PRELOAD) by the tests: another program rewrites the input in
// place while it is read. With NORVAK_REWRITE_INPUT=PATH, right after the first read from
// that file its first byte is changed, the length staying the same, so that only the time
// of the change tells. What was read is the old byte; the rest is read as it now is.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>

namespace {

std::atomic<bool> rewritten{false};

bool is_the_input(int fd) {
    const char* input = std::getenv("NORVAK_REWRITE_INPUT");
    struct stat named {};
    struct stat open {};
    return input != nullptr && ::stat(input, &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

bool later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

void rewrite_after_read(int fd, ssize_t got) {
    if (got <= 0 || !is_the_input(fd) || rewritten.exchange(true)) return;
    struct stat info {};
    ::fstat(fd, &info);
    // The system stamps a change with a clock that may tick only every few milliseconds:
    // wait until it has moved past the file's last change, so that this one shows.
    timespec now{};
    while (::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 && !later(now, info.st_ctim)) {
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
    const int writer = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, std::getenv("NORVAK_REWRITE_INPUT"), O_RDWR));
    unsigned char first = 0;
    if (writer >= 0 && ::syscall(SYS_pread64, writer, &first, 1, 0) == 1) {
        first ^= 0xff;
        ::syscall(SYS_pwrite64, writer, &first, 1, 0);
    }
    if (writer >= 0) ::close(writer);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
    const ssize_t got = ::syscall(SYS_read, fd, buffer, size);
    rewrite_after_read(fd, got);
    return got;
}

extern "C" ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
    const ssize_t got = ::syscall(SYS_pread64, fd, buffer, size, offset);
    rewrite_after_read(fd, got);
    return got;
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) __attribute__((alias("pread")));
