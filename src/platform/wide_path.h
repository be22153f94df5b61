// Windows only: the UTF-8 paths the commands carry, to and from the UTF-16 the system
// speaks (see platform/path_text.h).
#pragma once

#include <string>
#include <string_view>

namespace norvak::platform {

// The code page of the program's texts (GBK), for converting them to and from UTF-16.
inline constexpr unsigned kGbkCodePage = 936;

// UTF-16 to UTF-8; an unpaired surrogate becomes its own three bytes, so nothing is lost.
std::string utf8_of(std::wstring_view wide);

// The inverse of utf8_of. Bytes that form no character (a name cut short, say) become
// U+FFFD.
std::wstring wide_of(std::string_view utf8);

// The name to hand the wide file functions for `path`: as given while it is short, and in
// the "\\?\" form once its full path is too long for the plain one, so every command
// accepts the same paths, however long.
std::wstring system_path(std::string_view path);

}  // namespace norvak::platform
