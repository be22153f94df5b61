// The standard streams on Windows: a handle found missing or meaningless at the start is noted,
// so nothing is ever written to it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/standard_streams.h"

namespace norvak::platform {
namespace {

bool missing[3] = {};

}  // namespace

// A handle number that means nothing in this process may later be given to a file it
// opens: such a stream is noted once, here, and never written to.
void settle_standard_streams() {
    const DWORD kinds[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int number = 0; number < 3; ++number) {
        const HANDLE handle = GetStdHandle(kinds[number]);
        SetLastError(NO_ERROR);
        missing[number] = handle == nullptr || handle == INVALID_HANDLE_VALUE ||
                          (GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR);
    }
}

bool missing_at_start(int number) { return number >= 0 && number < 3 && missing[number]; }

}  // namespace norvak::platform
