// Loaded into the program (LD_PRELOAD) by the tests: every flush to the disk fails, as on a
// failing disk. A run must then report the write as failed and leave the old output,
// which it can only do if it flushes before it puts the new file in place.
#include <cerrno>

extern "C" int fsync(int) {
    errno = EIO;
    return -1;
}

extern "C" int fdatasync(int) {
    errno = EIO;
    return -1;
}
