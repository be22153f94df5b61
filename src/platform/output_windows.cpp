// Outputs on Windows: a named new file beside the output, removed by the console handler on a
// stop, put in place by ReplaceFileW, which is retried while someone holds the old file a moment.
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/output.h"
#include "platform/output_name.h"
#include "platform/unfinished_files.h"
#include "platform/wide_path.h"
#include "platform/windows_handles.h"

namespace norvak::platform {
namespace {

bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// Whether `handle` reaches what standard output does: the same file on a disk, or the
// console.
bool is_standard_output(HANDLE handle) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode) && GetConsoleMode(out, &mode)) return true;
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    return GetFileType(handle) == FILE_TYPE_DISK && GetFileType(out) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(handle, &a) && GetFileInformationByHandle(out, &b) && same_file(a, b);
}

std::size_t last_separator(const std::string& path) { return path.find_last_of("\\/:"); }

std::string directory_part(const std::string& path) {
    const std::size_t separator = last_separator(path);
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string name_part(const std::string& path) {
    const std::size_t separator = last_separator(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The attributes a replacement keeps; read-only never gets this far.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The full name of the file `handle` has open, links followed, in the "\\?\" form; empty
// when the system cannot tell.
std::wstring final_path(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

// `path` made whole, with its folder: ReplaceFileW does not take every relative name.
std::wstring full_path(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return path;
    full.resize(length);
    return full;
}

}  // namespace

void Output::discard() noexcept {
    close_file(file_);
    try {
        if (!temporary_path_.empty()) {
            const std::wstring temporary = system_path(temporary_path_);
            DeleteFileW(temporary.c_str());
            forget_unfinished(temporary);
        }
    } catch (...) {
        // Out of memory for its name: the new file stays, under its telling name.
    }
    temporary_path_.clear();
}

Output open_output(const std::string& path, const File* input) {
    Output output;
    if (path.empty()) return output;
    // Opening the existing output for writing changes nothing, and answers whether it may
    // be written exactly as writing it in place would have: a read-only file, a folder, a
    // file another program holds, or the input itself (opened without write sharing) all
    // fail here.
    File probe(native_of(CreateFileW(system_path(path).c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr)));
    std::string target = path;
    if (probe.is_open()) {
        if (GetFileType(handle_of(probe)) != FILE_TYPE_DISK) {
            // A device, a console or a pipe: nothing to replace.
            output.is_standard_output_ = is_standard_output(handle_of(probe));
            output.file_ = std::move(probe);
            return output;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle_of(probe), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return output;
        BY_HANDLE_FILE_INFORMATION input_info{};
        if (input != nullptr && GetFileInformationByHandle(handle_of(*input), &input_info) &&
            same_file(info, input_info))
            return output;
        // A link stays a link: the file it leads to is the one replaced, from its own folder.
        const std::wstring followed = final_path(handle_of(probe));
        if (!followed.empty()) target = utf8_of(followed);
        output.is_standard_output_ = is_standard_output(handle_of(probe));
        close_file(probe);
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        return output;
    }

    // A plain file, not hidden: what the old output's attributes were, the replacement
    // carries over. Others may delete it, so that the console's handler can while it is open.
    const std::string directory = directory_part(target);
    for (int attempt = 0; attempt < 100 && !output.is_open(); ++attempt) {
        std::string temporary = directory + temporary_name(name_part(target));
        output.file_ =
            File(native_of(create_unfinished(system_path(temporary), GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_NEW)));
        if (!output.is_open()) {
            if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return output;
            continue;
        }
        output.temporary_path_ = std::move(temporary);
    }
    if (output.is_open()) output.target_path_ = target;
    return output;
}

namespace {

#ifndef REPLACEFILE_IGNORE_ACL_ERRORS
#define REPLACEFILE_IGNORE_ACL_ERRORS 0x00000004
#endif

// ReplaceFileW may move the old file out of the way under a scratch name of its own beside
// it, "rfXXXX.tmp" (Wine does), and leave that file behind when it fails: one for each
// attempt. The scratch names in `folder` (with its separator).
std::vector<std::wstring> scratch_names(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE first = FindFirstFileW((folder + L"rf*.tmp").c_str(), &found);
    if (first == INVALID_HANDLE_VALUE) return names;
    const std::unique_ptr<void, decltype(&FindClose)> search(first, &FindClose);
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.emplace_back(found.cFileName);
    } while (FindNextFileW(search.get(), &found));
    return names;
}

// Removes the scratch files that were not in `before`, so ReplaceFileW's own. An empty one
// held nothing; one with data holds the old file, removed only once the new one has
// replaced it, for after a failure it may be the only copy.
void remove_new_scratch(const std::wstring& folder, const std::vector<std::wstring>& before, bool replaced) {
    for (const std::wstring& name : scratch_names(folder)) {
        if (std::find(before.begin(), before.end(), name) != before.end()) continue;
        const std::wstring path = folder + name;
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) continue;
        if (replaced || (data.nFileSizeHigh == 0 && data.nFileSizeLow == 0)) DeleteFileW(path.c_str());
    }
}

// An existing output is replaced by ReplaceFileW, which keeps its security descriptor,
// owner, attributes, creation time and streams; a new one is moved into place. Windows
// refuses either while anyone has the old file open, even for a moment (another run
// checking the output, a virus scanner, an indexer): such a refusal is retried for about a
// second before it counts as a failure.
bool replace_or_move(const std::wstring& from, const std::wstring& to, DWORD old_attributes) {
    constexpr ULONGLONG kPatienceMilliseconds = 1000;
    constexpr DWORD kPauseMilliseconds = 25;
    const ULONGLONG give_up = GetTickCount64() + kPatienceMilliseconds;
    for (;;) {
        DWORD error = ERROR_FILE_NOT_FOUND;
        if (old_attributes != INVALID_FILE_ATTRIBUTES) {
            if (ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                             REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr))
                return true;
            error = GetLastError();
        }
        // The old file is gone (removed meanwhile, or by a ReplaceFileW that then could not
        // rename the new one): the new one moves into its place.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
            if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
            error = GetLastError();
        }
        if (GetTickCount64() >= give_up || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION &&
                                            error != ERROR_UNABLE_TO_REMOVE_REPLACED))
            return false;
        Sleep(kPauseMilliseconds);
    }
}

bool replace_file(const std::wstring& from, const std::wstring& to) {
    // Some systems carry no attributes over: set them on the new file, which is whole now.
    const DWORD old_attributes = GetFileAttributesW(to.c_str());
    if (old_attributes != INVALID_FILE_ATTRIBUTES && (old_attributes & kKeptAttributes) != 0)
        SetFileAttributesW(from.c_str(), old_attributes & kKeptAttributes);
    const std::wstring folder = to.substr(0, to.find_last_of(L'\\') + 1);
    const std::vector<std::wstring> before = scratch_names(folder);
    const bool replaced = replace_or_move(from, to, old_attributes);
    remove_new_scratch(folder, before, replaced);
    return replaced;
}

}  // namespace

bool commit_output(Output& output) {
    if (!output.replaces()) return close_file(output.file_);
    // The data must be on the disk before the name points at it.
    bool done = FlushFileBuffers(handle_of(output.file_)) != 0;
    done = close_file(output.file_) && done;
    const std::wstring temporary = system_path(output.temporary_path_);
    if (done) done = replace_file(full_path(temporary), full_path(system_path(output.target_path_)));
    if (!done) {
        output.discard();
        return false;
    }
    forget_unfinished(temporary);
    output.temporary_path_.clear();
    return true;
}

}  // namespace norvak::platform

namespace norvak::platform {

bool names_standard_output(const std::string& path) {
    try {
        File probe(native_of(CreateFileW(system_path(path).c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr)));
        return probe.is_open() && is_standard_output(handle_of(probe));
    } catch (...) {
        return false;  // out of memory for the name: the lines keep their usual place
    }
}

}  // namespace norvak::platform
