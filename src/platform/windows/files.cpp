// Local files on Windows: the C runtime's descriptor calls, always in binary
// mode and with 64-bit offsets, under the names of the POSIX ones.
#include "platform/files.h"

#include <io.h>
#include <unistd.h>

#include <cerrno>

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

// The runtime has no positioned write: seek, write, and put the position back,
// as the callers of pwrite never share a descriptor between threads.
ssize_t SystemPwrite(int fd, const void* data, std::size_t size, off_t offset) {
    __int64 was = ::_telli64(fd);
    if (was < 0 || ::_lseeki64(fd, offset, SEEK_SET) < 0) return -1;
    ssize_t n = SystemWrite(fd, data, size);
    int saved = errno;
    ::_lseeki64(fd, was, SEEK_SET);
    errno = saved;
    return n;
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
