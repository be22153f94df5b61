// The standard streams on POSIX: a descriptor 0, 1 or 2 found closed is noted and opened on
// /dev/null, so no file the program opens later takes its number.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/standard_streams.h"

namespace norvak::platform {
namespace {

bool missing[3] = {};

}  // namespace

void settle_standard_streams() {
    for (int number = 0; number < 3; ++number) {
        if (::fcntl(number, F_GETFD) >= 0 || errno != EBADF) continue;
        missing[number] = true;
        // open() takes the lowest free number: this one, those below being open by now. A
        // system without /dev/null still has a root folder, which takes no writes either.
        if (::open("/dev/null", number == 0 ? O_RDONLY : O_WRONLY) < 0) ::open("/", O_RDONLY | O_DIRECTORY);
    }
}

bool missing_at_start(int number) { return number >= 0 && number < 3 && missing[number]; }

}  // namespace norvak::platform
