// The file layer on Windows: handles opened by the wide names of wide_path.h, inputs others may
// read but nobody write, and reads and writes at an offset through OVERLAPPED.
#include <algorithm>
#include <limits>

#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/wide_path.h"
#include "platform/windows_handles.h"

namespace norvak::platform {
namespace {

// One ReadFile or WriteFile call moves at most this much, well inside a DWORD.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

// Only plain files on a disk: not a directory, a console, a pipe or NUL.
bool is_regular_file(HANDLE handle) {
    if (GetFileType(handle) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return false;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool is_directory(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

File::~File() {
    if (is_open()) CloseHandle(handle_of(*this));
}

File open_input(const std::string& path, OpenProblem* problem) {
    // Others may read meanwhile, nobody may write. A directory fails to open here, as
    // opening one needs FILE_FLAG_BACKUP_SEMANTICS.
    const std::wstring name = system_path(path);
    File file(native_of(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!file.is_open()) {
        // The folder's entry answers even for a file that is locked or may not be read.
        if (problem != nullptr) *problem = names_a_file(path) ? OpenProblem::unreadable : OpenProblem::missing;
        return file;
    }
    if (is_directory(handle_of(file))) {
        if (problem != nullptr) *problem = OpenProblem::missing;
        return File();
    }
    return file;
}

std::optional<std::uint64_t> file_size(const File& file) {
    DWORD high = 0;
    // INVALID_FILE_SIZE is also a valid low part; only the error code tells them apart.
    SetLastError(NO_ERROR);
    DWORD low = GetFileSize(handle_of(file), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return std::nullopt;
    return (std::uint64_t{high} << 32) | low;
}

std::optional<FileStamp> file_stamp(const File& file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_of(file), &info)) return std::nullopt;
    const auto written =
        (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
    return FileStamp{(std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow, static_cast<std::int64_t>(written)};
}

std::int64_t read_some(File& file, std::uint8_t* buffer, std::size_t size) {
    DWORD got = 0;
    DWORD wanted = static_cast<DWORD>(std::min(size, kMaxTransfer));
    if (ReadFile(handle_of(file), buffer, wanted, &got, nullptr)) return got;
    // A pipe whose writer has gone is at its end, not broken.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

bool write_all(File& file, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        DWORD put = 0;
        DWORD wanted = static_cast<DWORD>(std::min(size, kMaxTransfer));
        if (!WriteFile(handle_of(file), data, wanted, &put, nullptr) || put == 0) return false;
        data += put;
        size -= put;
    }
    return true;
}

bool allows_positioned_io(const File& file) { return is_regular_file(handle_of(file)); }

namespace {

// On a handle opened for synchronous I/O the offset in an OVERLAPPED places a ReadFile or
// WriteFile, which still returns only when it is done.
OVERLAPPED at_offset(std::uint64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

}  // namespace

std::int64_t read_at(File& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
    OVERLAPPED where = at_offset(offset);
    DWORD got = 0;
    DWORD wanted = static_cast<DWORD>(std::min(size, kMaxTransfer));
    if (ReadFile(handle_of(file), buffer, wanted, &got, &where)) return got;
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

bool write_all_at(File& file, std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        OVERLAPPED where = at_offset(offset);
        DWORD put = 0;
        DWORD wanted = static_cast<DWORD>(std::min(size, kMaxTransfer));
        if (!WriteFile(handle_of(file), data, wanted, &put, &where) || put == 0) return false;
        data += put;
        offset += put;
        size -= put;
    }
    return true;
}

bool close_file(File& file) {
    if (!file.is_open()) return true;
    // The handle is gone after CloseHandle whatever it reports, so never retry it.
    return CloseHandle(reinterpret_cast<HANDLE>(file.release())) != 0;
}

bool set_file_length(File& file, std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(handle_of(file), FileEndOfFileInfo, &end, sizeof end) != 0;
}

}  // namespace norvak::platform
