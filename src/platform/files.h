// Local files as the library reaches them: the POSIX calls, looked up by name
// in the module "FILES" on every call, so that a test can put another table
// in its place (OverrideModule) and make any one call fail.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

#include "platform/module.h"

namespace platform::files {

inline constexpr const char* kModuleName = "FILES";

using open_fn = int (*)(const char* path, int flags, mode_t mode);
using lseek_fn = off_t (*)(int fd, off_t offset, int whence);
using ftruncate_fn = int (*)(int fd, off_t length);
using fstat_fn = int (*)(int fd, struct stat* status);
using read_fn = ssize_t (*)(int fd, void* data, std::size_t size);
using write_fn = ssize_t (*)(int fd, const void* data, std::size_t size);
using close_fn = int (*)(int fd);
using pwrite_fn = ssize_t (*)(int fd, const void* data, std::size_t size, off_t offset);
using unlink_fn = int (*)(const char* path);

// Each behaves as its POSIX namesake; one the module lacks fails with -1 and
// errno ENOSYS.
int open(const char* path, int flags, mode_t mode);
off_t lseek(int fd, off_t offset, int whence);
int ftruncate(int fd, off_t length);
int fstat(int fd, struct stat* status);
ssize_t read(int fd, void* data, std::size_t size);
ssize_t write(int fd, const void* data, std::size_t size);
int close(int fd);
ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset);
int unlink(const char* path);

// The built-in table: the operating system's own calls.
Module FileModule();

}  // namespace platform::files
