// The prompt after missing arguments on Windows: the system's own cmd.exe, run in the console the
// program has to itself, where a player who double-clicked can type the --help call.
#include "platform/command_prompt.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "platform/console.h"

namespace norvak::platform {

void open_command_prompt() {
    // A console shared with a command window, a batch file or a pipeline belongs to
    // whoever started the program, who waits for it to end; input from a pipe or a file is
    // a script's, whose text a prompt would run as commands.
    if (!has_own_console()) return;

    // By its full path in the system folder: a search would run whatever "cmd.exe" lies in
    // the current folder (a double-clicked program starts in its own, often Downloads).
    std::wstring program(MAX_PATH, L'\0');
    const UINT length = GetSystemDirectoryW(program.data(), static_cast<UINT>(program.size()));
    if (length == 0 || length >= program.size()) return;
    program.resize(length);
    program += L"\\cmd.exe";
    std::wstring command_line = L"\"" + program + L"\" /K";

    // Same console, same standard handles; what the prompt does, and its status, are no
    // concern of ours.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &started))
        return;
    WaitForSingleObject(started.hProcess, INFINITE);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
}

}  // namespace norvak::platform
