// Console lines: each message is one whole line on a text stream, flushed at once, so the
// platform's own line end (CR LF on Windows) reaches the console.
#pragma once

#include <string_view>

namespace norvak::platform {

enum class ConsoleStream { out, err };

// Writes `text` (bytes as given: GBK texts, and paths as console_spelling gives them), a
// newline, and flushes.
void print_line(ConsoleStream stream, std::string_view text);

}  // namespace norvak::platform
