// Console lines: each message is one whole line on a text stream, flushed at once, so the
// platform's own line end (CR LF on Windows) reaches the console.
#pragma once

#include <string_view>

namespace norvak::platform {

enum class ConsoleStream { out, err };

// Writes `text` (a fixed text, GBK bytes), a newline, and flushes.
void print_line(ConsoleStream stream, std::string_view text);

// Writes `before`, `echoed` and `after`, a newline, and flushes. `before` and `after` are
// fixed texts; `echoed` is a path or a word as the program was given it (see
// platform/path_text.h).
void print_line(ConsoleStream stream, std::string_view before, std::string_view echoed, std::string_view after = {});

// Whether this program has its console to itself, as a double-click or a shortcut gives
// it: a person reads its lines and types at it, and nothing waits on the program. Never
// from a command window, a script, a pipeline, or on other systems.
bool has_own_console();

// Waits until a key is pressed at the console; returns at once when there is none.
void wait_for_key();

}  // namespace norvak::platform
