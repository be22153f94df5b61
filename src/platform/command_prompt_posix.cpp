// The prompt after missing arguments, outside Windows: none, as no double-click gives the program
// a console of its own there.
#include "platform/command_prompt.h"

namespace norvak::platform {

// The prompt is Windows's own; here there is none to open.
void open_command_prompt() {}

}  // namespace norvak::platform
