// Windows consoles: lines in UTF-16 through WriteConsoleW, whether the program has its console to
// itself (a double-click), and the wait for a key before such a window closes.
#include "platform/console.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/console_wide.h"
#include "platform/wide_path.h"

namespace norvak::platform {
namespace {

// Older consoles refuse a single write of much more than 64 KiB.
constexpr std::size_t kMaxConsoleWrite = 8192;

HANDLE handle_of(ConsoleStream stream) {
    return GetStdHandle(stream == ConsoleStream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

void append_from_gbk(std::wstring& line, std::string_view text) {
    if (text.empty()) return;
    const int size = static_cast<int>(text.size());
    const int wide_size = MultiByteToWideChar(kGbkCodePage, 0, text.data(), size, nullptr, 0);
    if (wide_size <= 0) return;
    const std::size_t start = line.size();
    line.resize(start + static_cast<std::size_t>(wide_size));
    MultiByteToWideChar(kGbkCodePage, 0, text.data(), size, line.data() + start, wide_size);
}

}  // namespace

bool takes_wide_lines(ConsoleStream stream) { return is_console(handle_of(stream)); }

void print_wide_line(ConsoleStream stream, std::string_view before, std::string_view echoed, std::string_view after) {
    std::wstring line;
    append_from_gbk(line, before);
    line += wide_of(echoed);
    append_from_gbk(line, after);
    line += L"\r\n";
    const HANDLE console = handle_of(stream);
    for (std::size_t done = 0; done < line.size();) {
        const auto wanted = static_cast<DWORD>(std::min(line.size() - done, kMaxConsoleWrite));
        DWORD put = 0;
        if (!WriteConsoleW(console, line.data() + done, wanted, &put, nullptr) || put == 0) return;
        done += put;
    }
}

bool has_own_console() {
    // The count includes this program: 1 when no command processor, script or other
    // program shares the console, as after a double-click, a shortcut or "Open with".
    DWORD processes[2] = {};
    if (GetConsoleProcessList(processes, 2) != 1) return false;
    // And a person can both read it and type at it.
    return is_console(GetStdHandle(STD_INPUT_HANDLE)) && is_console(GetStdHandle(STD_OUTPUT_HANDLE));
}

void wait_for_key() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (!is_console(input)) return;
    // Only a key pressed from now on: one typed while the program worked must not close
    // the window before its lines are read.
    FlushConsoleInputBuffer(input);
    for (;;) {
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!ReadConsoleInputW(input, &record, 1, &got) || got == 0) return;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
    }
}

}  // namespace norvak::platform
