// The name of the new file a command writes beside its output before it replaces it.
#pragma once

#include <string>
#include <string_view>

namespace norvak::platform {

// ".NAME.norvak-XXXXXX" with six random letters and digits, so a user who finds one left by
// a killed run sees what it is. A very long NAME is cut to keep the name within limits.
std::string temporary_name(std::string_view target_name);

}  // namespace norvak::platform
