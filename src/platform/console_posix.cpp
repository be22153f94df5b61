// Consoles outside Windows: no UTF-16 lines, no console of the program's own, no key to wait for.
#include "platform/console.h"
#include "platform/console_wide.h"

namespace norvak::platform {

// Terminals here take the bytes as given; there is no console of the program's own to
// keep open.
bool takes_wide_lines(ConsoleStream) { return false; }

void print_wide_line(ConsoleStream, std::string_view, std::string_view, std::string_view) {}

bool has_own_console() { return false; }

void wait_for_key() {}

}  // namespace norvak::platform
