// Loaded into the program (LD_PRELOAD) by the tests: a file system that takes every extended
// attribute but an access ACL (as one mounted without ACLs), whose setting fails with
// EOPNOTSUPP. The program must then let nobody into the new file whom the old ACL kept out.
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

extern "C" int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) {
    if (std::strcmp(name, "system.posix_acl_access") == 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsetxattr, fd, name, value, size, flags));
}
