// Windows only: the new files of outputs not yet made final, and the names claimed for
// outputs not yet written. Closing the console window, Ctrl+C, Ctrl+Break, logging off and
// shutting down end the program without unwinding it, so a console control handler removes
// these files first.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace norvak::platform {

// Creates the file `path` with CreateFileW (the other arguments as there) and adds it, in one
// step that the handler waits for: a stop never finds the file made but not yet known. A file
// left open must be shared for deletion, so that it can be removed while open. Fails, making
// nothing, with ERROR_OPERATION_ABORTED once the program is ending.
HANDLE create_unfinished(const std::wstring& path, DWORD access, DWORD sharing, DWORD disposition);

// The file was made final or removed.
void forget_unfinished(const std::wstring& path);

}  // namespace norvak::platform
