// How a path travels from the command line to the file system and back to the console.
//
// The commands carry every path as a std::string. On POSIX it holds the bytes that were
// given, which is what the system's file calls take. On Windows the command line arrives in
// UTF-16 and is carried as UTF-8 (an unpaired surrogate, which a Windows name may hold,
// kept as its three-byte form), so any name the file system can hold gets through
// unchanged; the Windows file layer widens it again.
#pragma once

#include <string>
#include <string_view>

namespace norvak::platform {

// How a line written as bytes (to a file, a pipe, a terminal) spells a path or an argument.
// On POSIX the bytes as given; on Windows GBK like every other text, a character GBK lacks
// becoming '?'. A Windows console gets the wide form instead (platform/console_wide.h).
std::string console_spelling(std::string_view text);

}  // namespace norvak::platform
