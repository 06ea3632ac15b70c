#include "platform/files.h"

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

namespace platform::files {
namespace {

// The system's open is variadic, so its address lacks the type open_fn; this wrapper with a fixed
// mode parameter has it.
int SystemOpen(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

int SystemFallocate(int fd, off_t offset, off_t length) {
    int r;
    do {
        r = ::fallocate(fd, 0, offset, length);
    } while (r != 0 && errno == EINTR);
    return r;
}

long SystemFstatfsType(int fd) {
    struct statfs status;
    if (::fstatfs(fd, &status) != 0) return -1;
    return static_cast<long>(status.f_type);
}

template <typename F>
void* Proc(F* f) {
    return reinterpret_cast<void*>(f);
}

const ModuleExport kExports[] = {
    {"open", Proc(&SystemOpen)},
    {"lseek", Proc(&::lseek)},
    {"ftruncate", Proc(&::ftruncate)},
    {"fstat", Proc(&::fstat)},
    {"read", Proc(&::read)},
    {"write", Proc(&::write)},
    {"close", Proc(&::close)},
    {"pwrite", Proc(&::pwrite)},
    {"unlink", Proc(&::unlink)},
    {"fallocate", Proc(&SystemFallocate)},
    {"fstatfs_type", Proc(&SystemFstatfsType)},
};

// Looked up on every call rather than bound once, so that a replacement
// takes effect at once; the cost is small beside the system call.
template <typename Fn, typename... Args>
auto Call(const char* name, Args... args) {
    auto fn = reinterpret_cast<Fn>(GetProcAddress(LoadModule(kModuleName), name));
    // Null covers a missing module as well as a missing name, since GetProcAddress answers null
    // for a null module.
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
