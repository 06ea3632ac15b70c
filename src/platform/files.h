// Local files as the library reaches them: the POSIX calls (with their flags
// and the stat record, from the headers below), looked up by name
// in the module "FILES" on every call, so that a test can put another table
// in its place (OverrideModule) and make any one call fail.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>  // SEEK_SET, SEEK_END

#ifdef _WIN32
// unistd.h renames ftruncate for 64-bit offsets as io.h (through fcntl.h)
// renames lseek: every user of this seam must see the same names.
#include <unistd.h>

// The C runtime's descriptors: opened in binary mode always; a descriptor that
// children must not inherit is O_NOINHERIT there. Windows has no links for
// the library to meet here.
#ifndef O_CLOEXEC
#define O_CLOEXEC O_NOINHERIT
#endif
#ifndef S_ISLNK
#define S_ISLNK(mode) 0
#endif
#endif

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
using fallocate_fn = int (*)(int fd, off_t offset, off_t length);
using fstatfs_type_fn = long (*)(int fd);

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
// Gives the file real blocks for [offset, offset + length), growing it when
// shorter; the new blocks read as zeros. Fails (EOPNOTSUPP, ENOSPC) without
// writing anything where the file system cannot; never falls back to
// writing zeros. Windows lacks it.
int fallocate(int fd, off_t offset, off_t length);
// The kind of file system that holds the file (statfs's f_type), or -1.
long fstatfs_type(int fd);

// Kinds fstatfs_type reports.
inline constexpr long kExtFileSystem = 0xEF53;         // ext2, ext3 and ext4
inline constexpr long kMemoryFileSystem = 0x01021994;  // tmpfs

// The built-in table: the operating system's own calls.
Module FileModule();

}  // namespace platform::files
