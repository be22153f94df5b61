#include "platform/output.h"
#include "platform/output_name.h"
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

}  // namespace

void Output::discard() noexcept {
    close_file(file_);
    try {
        if (!temporary_path_.empty()) DeleteFileW(system_path(temporary_path_).c_str());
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
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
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
        if (info.dwFileAttributes & kKeptAttributes) attributes = info.dwFileAttributes & kKeptAttributes;
        output.is_standard_output_ = is_standard_output(handle_of(probe));
        close_file(probe);
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        return output;
    }

    const std::string directory = directory_part(path);
    for (int attempt = 0; attempt < 100 && !output.is_open(); ++attempt) {
        std::string temporary = directory + temporary_name(name_part(path));
        output.file_ = File(native_of(
            CreateFileW(system_path(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr)));
        if (output.is_open())
            output.temporary_path_ = std::move(temporary);
        else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return output;
    }
    if (output.is_open()) output.target_path_ = path;
    return output;
}

namespace {

// Windows refuses to replace a file while anyone has it open, even for a moment (another
// run checking the output, a virus scanner, an indexer): such a refusal is retried for a
// while before it counts as a failure.
bool replace_file(const std::wstring& from, const std::wstring& to) {
    constexpr int kAttempts = 40;
    constexpr DWORD kPauseMilliseconds = 25;
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD error = GetLastError();
        if (attempt == kAttempts || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) return false;
        Sleep(kPauseMilliseconds);
    }
}

}  // namespace

bool commit_output(Output& output) {
    if (!output.replaces()) return close_file(output.file_);
    // The data must be on the disk before the name points at it.
    bool done = FlushFileBuffers(handle_of(output.file_)) != 0;
    done = close_file(output.file_) && done;
    if (done) done = replace_file(system_path(output.temporary_path_), system_path(output.target_path_));
    if (!done) {
        output.discard();
        return false;
    }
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
