// qnftp on Windows: the runtime's sys/stat.h, and the POSIX calls it lacks.
// Links are not seen here, so lstat is stat.
#pragma once
#include_next <sys/stat.h>

#include <direct.h>
#include <io.h>
#include <time.h>

#ifndef S_ISLNK
#define S_ISLNK(mode) 0
#endif
#define lstat stat
// Directories carry no mode bits on Windows.
#define mkdir(path, mode) _mkdir(path)

#define AT_FDCWD (-100)
#define AT_SYMLINK_NOFOLLOW 0x100

#ifdef __cplusplus
extern "C" {
#endif
// The modification (and access) time of a file, to the second.
int utimensat(int dirfd, const char* path, const struct timespec times[2], int flags);
#ifdef __cplusplus
}
#endif
