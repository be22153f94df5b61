// The usage screen: its lines, kept in the table of messages, printed to standard output.
#include "app/usage.h"

#include <string_view>

#include "commands/messages.h"
#include "platform/console.h"

namespace norvak {

void print_usage() {
    for (std::string_view line : messages::kUsageLines) platform::print_line(platform::ConsoleStream::out, line);
}

}  // namespace norvak
