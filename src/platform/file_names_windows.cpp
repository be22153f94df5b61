#include "platform/file_names.h"

#include "platform/wide_path.h"
#include "platform/windows_handles.h"

namespace norvak::platform {

bool names_a_file(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(system_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Claim claim_name(const std::string& path) {
    const std::wstring name = system_path(path);
    const HANDLE file =
        CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES ? Claim::taken : Claim::refused;
    CloseHandle(file);
    return Claim::made;
}

bool remove_file(const std::string& path) { return DeleteFileW(system_path(path).c_str()) != 0; }

}  // namespace norvak::platform
