// Windows only: the new files of outputs not yet made final. Closing the console window,
// Ctrl+C, Ctrl+Break, logging off and shutting down end the program without unwinding it,
// so a console control handler removes these files first.
#pragma once

#include <string>

namespace norvak::platform {

// Adds `path`, a file opened with FILE_SHARE_DELETE (so that it can be removed while
// open). False when the program is already ending: the caller removes the file itself.
bool track_unfinished(const std::wstring& path);

// The file was made final or removed.
void forget_unfinished(const std::wstring& path);

}  // namespace norvak::platform
