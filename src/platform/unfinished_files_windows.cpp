// The unfinished files and the console control handler that removes them when the program is
// stopped, both behind one lock, as the program may end at any moment.
#include "platform/unfinished_files.h"

#include <algorithm>
#include <vector>

namespace norvak::platform {
namespace {

// Held by the handler while it removes the files, and by a creation until its file is
// known, so neither sees the other half-way. A slim reader/writer lock needs no set-up and no
// clean-up, as the program may end at any time.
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

HANDLE create_unfinished(const std::wstring& path, DWORD access, DWORD sharing, DWORD disposition) {
    static const bool handled = SetConsoleCtrlHandler(remove_unfinished, TRUE) != 0;
    (void)handled;
    std::wstring name = path;  // copied before the lock: running out of memory makes nothing
    const Locked lock;
    if (ending) {
        SetLastError(ERROR_OPERATION_ABORTED);
        return INVALID_HANDLE_VALUE;
    }
    unfinished.reserve(unfinished.size() + 1);
    const HANDLE file =
        CreateFileW(name.c_str(), access, sharing, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        unfinished.push_back(std::move(name));  // room reserved: never throws
        SetLastError(error);
    }
    return file;
}

void forget_unfinished(const std::wstring& path) {
    const Locked lock;
    std::erase(unfinished, path);
}

}  // namespace norvak::platform
