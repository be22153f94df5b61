// The one part of the file layer that is the same on every system, built on the native calls:
// reading to the end of a file, or to a limit, into a growing buffer.
#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#include "platform/files.h"

namespace norvak::platform {
namespace {

// A pipe or device grows its buffer from this size, doubling.
constexpr std::size_t kFirstGrowth = 64 * 1024;

}  // namespace

ReadStatus read_up_to(File& file, std::uint64_t limit, ByteBuffer& contents) {
    limit = std::min<std::uint64_t>(limit, contents.max_size());
    std::size_t filled = contents.size();
    if (filled >= limit) return ReadStatus::ok;
    try {
        // A plain file's size (read from its start) is a good first guess: a large file is
        // then not held twice while a growing buffer copies itself. It is only a guess; the
        // end decides.
        std::uint64_t guess = filled + kFirstGrowth;
        if (allows_positioned_io(file)) guess = std::max<std::uint64_t>(filled, file_size(file).value_or(0)) + 1;
        contents.resize(static_cast<std::size_t>(std::min(guess, limit)));
        for (;;) {
            if (filled == contents.size()) {
                if (filled >= limit) break;
                const std::uint64_t grown = std::max<std::uint64_t>(kFirstGrowth, std::uint64_t{filled} * 2);
                contents.resize(static_cast<std::size_t>(std::min(grown, limit)));
            }
            const std::int64_t got = read_some(file, contents.data() + filled, contents.size() - filled);
            if (got < 0) {
                contents = ByteBuffer();
                return ReadStatus::read_failed;
            }
            if (got == 0) break;
            filled += static_cast<std::size_t>(got);
        }
        contents.resize(filled);
    } catch (const std::bad_alloc&) {
        contents = ByteBuffer();
        return ReadStatus::out_of_memory;
    } catch (const std::length_error&) {
        contents = ByteBuffer();
        return ReadStatus::out_of_memory;
    }
    return ReadStatus::ok;
}

}  // namespace norvak::platform
