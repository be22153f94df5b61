#include "platform/command_prompt.h"

namespace norvak::platform {

// The prompt is Windows's own; here there is none to open.
void open_command_prompt() {}

}  // namespace norvak::platform
