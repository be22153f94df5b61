// How a path is printed to a stream that is no console on Windows: in GBK like every other text,
// '?' for a character GBK lacks.
#include "platform/path_text.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/wide_path.h"

namespace norvak::platform {

std::string console_spelling(std::string_view text) {
    const std::wstring wide = wide_of(text);
    if (wide.empty()) return std::string();
    // No best fit: a look-alike ("a" for "â") would name another file than the one meant.
    const int wide_size = static_cast<int>(wide.size());
    const int size =
        WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), wide_size, nullptr, 0, "?", nullptr);
    if (size <= 0) return std::string(wide.size(), '?');
    std::string gbk(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), wide_size, gbk.data(), size, "?", nullptr);
    return gbk;
}

}  // namespace norvak::platform
