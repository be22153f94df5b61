// Names in a folder: whether one holds a file, and claiming a free one. For the files a
// player drops on the program, converted beside themselves under names nobody has.
#pragma once

#include <string>

namespace norvak::platform {

// Whether `path` names a file (not a folder) that is there.
bool names_a_file(const std::string& path);

enum class Claim { made, taken, refused };

// Makes `path` an empty file, only when nothing has that name yet: taken when something
// (a file, a folder) has it, refused when the folder refuses it.
Claim claim_name(const std::string& path);

// Removes the file `path`; false when it could not.
bool remove_file(const std::string& path);

}  // namespace norvak::platform
