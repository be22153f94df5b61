// POSIX only: the names of this process's own open descriptors, however they are spelled.
#pragma once

#include <optional>
#include <string>

namespace norvak::platform {

// The descriptor `path` means when it leads, through any links and spellings, into this
// process's own descriptor folder (/dev/fd, /proc/self/fd, /proc/PID/fd), as /dev/stdout
// and //dev/fd/./3 do; -1 for a name there that is no number. Opening such a name would
// open the file anew, at its start, where the caller meant the stream as it stands.
std::optional<int> descriptor_named(const std::string& path);

// The folder part of `path` ("." when it has none) and the name in it.
std::string directory_of(const std::string& path);
std::string name_of(const std::string& path);

// Where the link `name` in the folder open as `folder` (or AT_FDCWD) leads; false when it
// is no link or cannot be read.
bool link_target(int folder, const std::string& name, std::string& target);

}  // namespace norvak::platform
