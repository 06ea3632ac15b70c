#include "platform/local_tree.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace platform {
namespace {

LocalEntry FromStatus(const struct stat& status) {
    LocalEntry entry;
    if (S_ISLNK(status.st_mode))
        entry.kind = LocalKind::kLink;
    else if (S_ISDIR(status.st_mode))
        entry.kind = LocalKind::kDirectory;
    else if (S_ISREG(status.st_mode))
        entry.kind = LocalKind::kFile;
    entry.size = static_cast<std::uint64_t>(status.st_size);
    entry.modified = static_cast<std::int64_t>(status.st_mtime);
    return entry;
}

}  // namespace

LocalEntry LocalStatus(const char* path) {
    struct stat status {};
    if (::lstat(path, &status) != 0) {
        LocalEntry missing;
        missing.kind = LocalKind::kMissing;
        return missing;
    }
    return FromStatus(status);
}

bool ListLocalDirectory(const char* path, std::vector<LocalEntry>* entries) {
    entries->clear();
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* directory = ::fdopendir(fd);
    if (directory == nullptr) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    for (;;) {
        errno = 0;
        struct dirent* item = ::readdir(directory);
        if (item == nullptr) {
            ok = errno == 0;
            break;
        }
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
        struct stat status {};
        if (::fstatat(::dirfd(directory), item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // gone meanwhile
        LocalEntry entry = FromStatus(status);
        entry.name = item->d_name;
        entries->push_back(std::move(entry));
    }
    ::closedir(directory);
    return ok;
}

bool MakeLocalDirectory(const char* path) {
    if (::mkdir(path, 0755) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat status {};
    return ::lstat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool RenameLocal(const char* from, const char* to) {
    return ::rename(from, to) == 0;
}

bool RemoveLocalFile(const char* path) {
    return ::unlink(path) == 0;
}

bool RemoveLocalDirectory(const char* path) {
    return ::rmdir(path) == 0;
}

bool SetLocalFileTime(const char* path, std::int64_t modified) {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(modified);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace platform
