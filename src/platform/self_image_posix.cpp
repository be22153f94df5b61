// The program's own executable on POSIX: read through /proc/self/exe, which leads to the running
// file whatever name the program was started by.
#include "platform/self_image.h"

#include <limits>

#include "platform/files.h"

namespace norvak::platform {

std::optional<ByteBuffer> read_own_executable() {
    File file = open_input("/proc/self/exe");
    ByteBuffer image;
    if (!file.is_open() || read_up_to(file, std::numeric_limits<std::uint64_t>::max(), image) != ReadStatus::ok)
        return std::nullopt;
    return image;
}

}  // namespace norvak::platform
