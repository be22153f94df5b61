// Names in a folder on Windows: attributes for files and folders, the listing without hidden or
// system files, and claims that the console handler removes should the program be stopped.
#include <algorithm>
#include <memory>

#include "platform/file_names.h"
#include "platform/unfinished_files.h"
#include "platform/wide_path.h"
#include "platform/windows_handles.h"

namespace norvak::platform {

bool names_a_file(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(system_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool names_a_folder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(system_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::string> files_in_folder(const std::string& path) {
    // "C:" alone is the drive's current folder, not its root: nothing goes between.
    const bool ends_in_separator = !path.empty() && (path.back() == '\\' || path.back() == '/' || path.back() == ':');
    const std::string folder = ends_in_separator ? path : path + '\\';
    std::vector<std::string> files;
    WIN32_FIND_DATAW found{};
    const HANDLE first = FindFirstFileW(system_path(folder + '*').c_str(), &found);
    if (first == INVALID_HANDLE_VALUE) return files;
    const std::unique_ptr<void, decltype(&FindClose)> search(first, &FindClose);
    constexpr DWORD kUnseen = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    do {
        if ((found.dwFileAttributes & kUnseen) == 0 && found.cFileName[0] != L'.')
            files.push_back(folder + utf8_of(found.cFileName));
    } while (FindNextFileW(search.get(), &found));
    std::sort(files.begin(), files.end());
    return files;
}

Claim claim_name(const std::string& path) {
    const std::wstring name = system_path(path);
    const HANDLE file = create_unfinished(name, GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_NEW);
    if (file == INVALID_HANDLE_VALUE)
        return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES ? Claim::taken : Claim::refused;
    CloseHandle(file);
    return Claim::made;
}

void keep_claimed(const std::string& path) { forget_unfinished(system_path(path)); }

void remove_claimed(const std::string& path) {
    const std::wstring name = system_path(path);
    DeleteFileW(name.c_str());
    forget_unfinished(name);
}

}  // namespace norvak::platform
