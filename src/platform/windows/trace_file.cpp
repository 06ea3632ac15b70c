// The trace component's needs on Windows. The log is created with the default
// security of its directory (a user's own directories are private to the
// user); a reparse point or anything but a plain file is refused.
#include "platform/trace_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/windows/wide_path.h"

namespace platform {

std::FILE* OpenPrivateAppend(const char* name) {
    std::wstring wide = WidePath(name);
    if (wide.empty()) return nullptr;
    HANDLE file =
        ::CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes &
         (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ||
        ::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        return nullptr;
    }
    int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = ::_fdopen(fd, "ab");
    if (stream == nullptr) ::_close(fd);
    return stream;
}

WallTime LocalWallTime() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    WallTime time{};
    time.local.tm_year = now.wYear - 1900;
    time.local.tm_mon = now.wMonth - 1;
    time.local.tm_mday = now.wDay;
    time.local.tm_wday = now.wDayOfWeek;
    time.local.tm_hour = now.wHour;
    time.local.tm_min = now.wMinute;
    time.local.tm_sec = now.wSecond;
    time.local.tm_isdst = -1;
    time.micros = static_cast<long>(now.wMilliseconds) * 1000;
    return time;
}

long SystemThreadId() {
    return static_cast<long>(::GetCurrentThreadId());
}

}  // namespace platform
