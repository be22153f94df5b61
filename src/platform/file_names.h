// Names in a folder: whether one holds a file or a folder, the files a folder shows, and
// claiming a free name. For the files and folders a player drops on the program, converted
// beside themselves under names nobody has.
#pragma once

#include <string>
#include <vector>

namespace norvak::platform {

// Whether `path` names a file (not a folder) that is there.
bool names_a_file(const std::string& path);

// Whether `path` names a folder that is there.
bool names_a_folder(const std::string& path);

// The paths of the plain files directly in the folder `path`, as a person sees it: no
// folders, no hidden or system files, no names that start with a dot (hidden by custom, and
// the program's own unfinished files have them). In the order of their names; none when the
// folder cannot be read.
std::vector<std::string> files_in_folder(const std::string& path);

enum class Claim { made, taken, refused };

// Makes `path` an empty file, only when nothing has that name yet: taken when something
// (a file, a folder) has it, refused when the folder refuses it. On Windows, until it is
// kept or removed, a stop that ends the program (Ctrl+C, the console window closed) removes
// it, as it does an unfinished output.
Claim claim_name(const std::string& path);

// The claimed name now holds a finished output, which stays.
void keep_claimed(const std::string& path);

// Removes the claimed file, of which nothing was made.
void remove_claimed(const std::string& path);

}  // namespace norvak::platform
