#include "platform/path_text.h"

namespace norvak::platform {

// Paths are bytes here, printed as they came.
std::string console_spelling(std::string_view text) { return std::string(text); }

}  // namespace norvak::platform
