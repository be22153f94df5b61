// Loaded into the program (LD_PRELOAD) by the tests: interruptions at moments a test cannot
// time from outside. Each is asked for by a variable whose value is the signal:
//   NORVAK_INTERRUPT_AT_WRITE=N   N arrives in the first thread to write at an offset
//                                 (one of Encode's), while the others work on;
//   NORVAK_INTERRUPT_AT_REMOVE=N  N arrives again, for the whole process, as the run removes
//                                 its new file: a second Ctrl+C, another thread's SIGXFSZ;
//   NORVAK_INTERRUPT_AT_LINK=N    N arrives the moment the new file is given a name.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

int asked(const char* variable) {
    const char* signal = std::getenv(variable);
    return signal != nullptr ? std::atoi(signal) : 0;
}

std::atomic<bool> written{false};

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    if (const int signal = asked("NORVAK_INTERRUPT_AT_WRITE"); signal != 0 && !written.exchange(true)) ::raise(signal);
    return ::syscall(SYS_pwrite64, fd, data, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) __attribute__((alias("pwrite")));

extern "C" int unlinkat(int folder, const char* name, int flags) {
    if (const int signal = asked("NORVAK_INTERRUPT_AT_REMOVE"); signal != 0 && std::strstr(name, ".norvak-") != nullptr)
        ::kill(::getpid(), signal);
    return static_cast<int>(::syscall(SYS_unlinkat, folder, name, flags));
}

extern "C" int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
    const int linked = static_cast<int>(::syscall(SYS_linkat, from_folder, from, to_folder, to, flags));
    if (const int signal = asked("NORVAK_INTERRUPT_AT_LINK"); signal != 0 && linked == 0) ::raise(signal);
    return linked;
}
