#include "platform/unfinished_files.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <vector>

namespace norvak::platform {
namespace {

// Held by the handler while it removes the files, so none is added meanwhile. A slim
// reader/writer lock needs no set-up and no clean-up, as the program may end at any time.
SRWLOCK guard = SRWLOCK_INIT;
std::vector<std::wstring> unfinished;
bool ending = false;

class Locked {
public:
    Locked() { AcquireSRWLockExclusive(&guard); }
    ~Locked() { ReleaseSRWLockExclusive(&guard); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// Runs on a thread of its own. Returns FALSE so that the system's own handling follows: the
// program ends.
BOOL WINAPI remove_unfinished(DWORD) {
    const Locked lock;
    ending = true;
    // An open file goes when its last handle closes, as the program ends.
    for (const std::wstring& path : unfinished) DeleteFileW(path.c_str());
    unfinished.clear();
    return FALSE;
}

}  // namespace

bool track_unfinished(const std::wstring& path) {
    static const bool handled = SetConsoleCtrlHandler(remove_unfinished, TRUE) != 0;
    (void)handled;
    const Locked lock;
    if (ending) return false;
    unfinished.push_back(path);
    return true;
}

void forget_unfinished(const std::wstring& path) {
    const Locked lock;
    std::erase(unfinished, path);
}

}  // namespace norvak::platform
