#include "platform/console.h"

#include <cstdio>

namespace norvak::platform {

void print_line(ConsoleStream stream, std::string_view text) {
    // Text-mode streams: '\n' becomes the platform's line end on the way out.
    std::FILE* file = stream == ConsoleStream::out ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fputc('\n', file);
    std::fflush(file);
}

}  // namespace norvak::platform
