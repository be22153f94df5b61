// Windows consoles take lines in UTF-16, which read right whatever their code page; a
// redirected stream gets the GBK bytes. Elsewhere no stream takes UTF-16.
#pragma once

#include <string_view>

#include "platform/console.h"

namespace norvak::platform {

// Whether `stream` is a console that takes UTF-16 lines.
bool takes_wide_lines(ConsoleStream stream);

// Writes the line as UTF-16: the fixed texts from GBK, `echoed` from its wide form.
void print_wide_line(ConsoleStream stream, std::string_view before, std::string_view echoed, std::string_view after);

}  // namespace norvak::platform
