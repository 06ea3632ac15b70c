// Local files on Windows: the C runtime's descriptor calls, always in binary
// mode and with 64-bit offsets, under the names of the POSIX ones.
#include "platform/files.h"

#include <io.h>
#include <unistd.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "platform/windows/wide_path.h"

namespace platform::files {
namespace {

int SystemOpen(const char* path, int flags, mode_t mode) {
    // The runtime knows only the owner's write bit of a mode.
    std::wstring wide = WidePath(path);
    if (wide.empty()) {
        errno = ENOENT;
        return -1;
    }
    return ::_wopen(wide.c_str(), flags | _O_BINARY,
                    (mode & 0200) ? (_S_IREAD | _S_IWRITE) : _S_IREAD);
}

off_t SystemLseek(int fd, off_t offset, int whence) {
    return ::_lseeki64(fd, offset, whence);
}

int SystemFtruncate(int fd, off_t length) {
    errno_t e = ::_chsize_s(fd, length);
    if (e != 0) {
        errno = e;
        return -1;
    }
    return 0;
}

int SystemFstat(int fd, struct stat* status) {
    return ::fstat(fd, status);
}

ssize_t SystemRead(int fd, void* data, std::size_t size) {
    unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
    return ::_read(fd, data, chunk);
}

ssize_t SystemWrite(int fd, const void* data, std::size_t size) {
    unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
    return ::_write(fd, data, chunk);
}

int SystemClose(int fd) {
    return ::_close(fd);
}

// The runtime has no positioned write, and a seek followed by a write would
// race with another thread's on the same descriptor (the ranges of one
// download share theirs): the system's write at an offset, on the
// descriptor's handle, in one call. Windows moves the file position there;
// it is put back, as pwrite leaves it, which holds when one thread writes.
ssize_t SystemPwrite(int fd, const void* data, std::size_t size, off_t offset) {
    auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    if (offset < 0) {
        errno = EINVAL;
        return -1;
    }
    LARGE_INTEGER was = {}, none = {};
    if (!::SetFilePointerEx(handle, none, &was, FILE_CURRENT)) {
        errno = EBADF;
        return -1;
    }
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    bool wrote = ::WriteFile(handle, data, chunk, &written, &at) != 0;
    DWORD error = ::GetLastError();
    ::SetFilePointerEx(handle, was, nullptr, FILE_BEGIN);
    if (!wrote) {
        errno = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
        return -1;
    }
    return static_cast<ssize_t>(written);
}

int SystemUnlink(const char* path) {
    std::wstring wide = WidePath(path);
    return wide.empty() ? (errno = ENOENT, -1) : ::_wunlink(wide.c_str());
}

template <typename F>
void* Proc(F* f) {
    return reinterpret_cast<void*>(f);
}

const ModuleExport kExports[] = {
    {"open", Proc(&SystemOpen)},           {"lseek", Proc(&SystemLseek)},
    {"ftruncate", Proc(&SystemFtruncate)}, {"fstat", Proc(&SystemFstat)},
    {"read", Proc(&SystemRead)},           {"write", Proc(&SystemWrite)},
    {"close", Proc(&SystemClose)},         {"pwrite", Proc(&SystemPwrite)},
    {"unlink", Proc(&SystemUnlink)},
};

template <typename Fn, typename... Args>
auto Call(const char* name, Args... args) {
    auto fn = reinterpret_cast<Fn>(GetProcAddress(LoadModule(kModuleName), name));
    if (fn == nullptr) {
        errno = ENOSYS;
        return static_cast<decltype(fn(args...))>(-1);
    }
    return fn(args...);
}

}  // namespace

int open(const char* path, int flags, mode_t mode) {
    return Call<open_fn>("open", path, flags, mode);
}

off_t lseek(int fd, off_t offset, int whence) {
    return Call<lseek_fn>("lseek", fd, offset, whence);
}

int ftruncate(int fd, off_t length) {
    return Call<ftruncate_fn>("ftruncate", fd, length);
}

int fstat(int fd, struct stat* status) {
    return Call<fstat_fn>("fstat", fd, status);
}

ssize_t read(int fd, void* data, std::size_t size) {
    return Call<read_fn>("read", fd, data, size);
}

ssize_t write(int fd, const void* data, std::size_t size) {
    return Call<write_fn>("write", fd, data, size);
}

int close(int fd) {
    return Call<close_fn>("close", fd);
}

ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset) {
    return Call<pwrite_fn>("pwrite", fd, data, size, offset);
}

int unlink(const char* path) {
    return Call<unlink_fn>("unlink", path);
}

// Neither is in the table: the callers do without.
int fallocate(int fd, off_t offset, off_t length) {
    return Call<fallocate_fn>("fallocate", fd, offset, length);
}

long fstatfs_type(int fd) {
    return Call<fstatfs_type_fn>("fstatfs_type", fd);
}

Module FileModule() {
    return {kModuleName, kExports, sizeof kExports / sizeof kExports[0]};
}

}  // namespace platform::files
