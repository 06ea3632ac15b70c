// Local directory trees on Windows: attributes, FindFirstFileW and the W file
// calls; a reparse point (a symbolic link or junction) is seen as a link and
// never followed.
#include "platform/local_tree.h"

#include <windows.h>

#include <cerrno>

#include "platform/windows/wide_path.h"

namespace platform {
namespace {

// 100 ns intervals between 1601 and 1970.
constexpr std::int64_t kEpochDifference = 116444736000000000LL;

std::int64_t UnixTime(const FILETIME& time) {
    std::int64_t ticks =
        (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return (ticks - kEpochDifference) / 10000000;
}

LocalKind KindOf(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return LocalKind::kLink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return LocalKind::kDirectory;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return LocalKind::kOther;
    return LocalKind::kFile;
}

// Sets errno from the thread's last system error and returns false.
bool Failed() {
    switch (::GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            errno = ENOENT;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            errno = EACCES;
            break;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            errno = EEXIST;
            break;
        case ERROR_DIR_NOT_EMPTY:
            errno = ENOTEMPTY;
            break;
        case ERROR_DISK_FULL:
            errno = ENOSPC;
            break;
        default:
            errno = EIO;
            break;
    }
    return false;
}

}  // namespace

LocalEntry LocalStatus(const char* path) {
    std::wstring wide = WidePath(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    LocalEntry entry;
    if (wide.empty() || !::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        entry.kind = LocalKind::kMissing;
        return entry;
    }
    entry.kind = KindOf(data.dwFileAttributes);
    entry.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    entry.modified = UnixTime(data.ftLastWriteTime);
    return entry;
}

bool ListLocalDirectory(const char* path, std::vector<LocalEntry>* entries) {
    entries->clear();
    std::wstring pattern = WidePath(path);
    if (pattern.empty()) {
        errno = ENOENT;
        return false;
    }
    if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return Failed();
    do {
        std::string name = NarrowName(found.cFileName);
        if (name.empty() || name == "." || name == "..") continue;
        LocalEntry entry;
        entry.name = std::move(name);
        entry.kind = KindOf(found.dwFileAttributes);
        entry.size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        entry.modified = UnixTime(found.ftLastWriteTime);
        entries->push_back(std::move(entry));
    } while (::FindNextFileW(search, &found));
    bool ok = ::GetLastError() == ERROR_NO_MORE_FILES;
    ::FindClose(search);
    return ok || Failed();
}

bool MakeLocalDirectory(const char* path) {
    std::wstring wide = WidePath(path);
    if (wide.empty()) {
        errno = ENOENT;
        return false;
    }
    if (::CreateDirectoryW(wide.c_str(), nullptr)) return true;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return Failed();
    if (LocalStatus(path).kind == LocalKind::kDirectory) return true;
    errno = EEXIST;
    return false;
}

bool RenameLocal(const char* from, const char* to) {
    std::wstring source = WidePath(from);
    std::wstring target = WidePath(to);
    if (source.empty() || target.empty()) {
        errno = ENOENT;
        return false;
    }
    // As rename(2): an existing target file is replaced.
    return ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) || Failed();
}

bool RemoveLocalFile(const char* path) {
    std::wstring wide = WidePath(path);
    return (!wide.empty() && ::DeleteFileW(wide.c_str())) || Failed();
}

bool RemoveLocalDirectory(const char* path) {
    std::wstring wide = WidePath(path);
    return (!wide.empty() && ::RemoveDirectoryW(wide.c_str())) || Failed();
}

bool SetLocalFileTime(const char* path, std::int64_t modified) {
    std::wstring wide = WidePath(path);
    if (wide.empty()) {
        errno = ENOENT;
        return false;
    }
    HANDLE file = ::CreateFileW(
        wide.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Failed();
    std::int64_t ticks = modified * 10000000 + kEpochDifference;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    time.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    bool ok = ::SetFileTime(file, nullptr, &time, &time) != 0;
    if (!ok) Failed();
    ::CloseHandle(file);
    return ok;
}

}  // namespace platform
