// How a path is printed outside Windows, where names are bytes and a terminal takes them so.
#include "platform/path_text.h"

namespace norvak::platform {

// Paths are bytes here, printed as they came.
std::string console_spelling(std::string_view text) { return std::string(text); }

}  // namespace norvak::platform
