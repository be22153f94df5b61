// Console lines on every system: UTF-16 to a console that takes it (console_wide.h), else the
// GBK bytes and a newline on the text stream, flushed; nothing to a stream closed at the start.
#include "platform/console.h"

#include <cstdio>

#include "platform/console_wide.h"
#include "platform/path_text.h"
#include "platform/standard_streams.h"

namespace norvak::platform {

void print_line(ConsoleStream stream, std::string_view text) { print_line(stream, text, {}, {}); }

void print_line(ConsoleStream stream, std::string_view before, std::string_view echoed, std::string_view after) {
    // A stream that was closed goes nowhere, rather than into whatever took its place.
    if (missing_at_start(stream == ConsoleStream::out ? 1 : 2)) return;
    if (takes_wide_lines(stream)) {
        print_wide_line(stream, before, echoed, after);
        return;
    }
    // Text-mode streams: '\n' becomes the platform's line end on the way out.
    std::FILE* file = stream == ConsoleStream::out ? stdout : stderr;
    const std::string spelled = console_spelling(echoed);
    for (std::string_view piece : {before, std::string_view(spelled), after})
        std::fwrite(piece.data(), 1, piece.size(), file);
    std::fputc('\n', file);
    std::fflush(file);
}

}  // namespace norvak::platform
