/*
 * Answers questions about local directories by means of stat, opendir and fnmatch.
 */
#include "platform/local_directory.h"

#include <dirent.h>
#include <fnmatch.h>
#include <limits.h>
#include <sys/stat.h>

#include <cstring>

namespace platform {

std::size_t LongestLocalPath() {
    // PATH_MAX counts the terminating NUL, hence the one less.
    return PATH_MAX - 1;
}

bool IsLocalDirectory(const char* path) {
    struct stat status;
    return ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool MatchingLocalNames(const char* path, const char* mask, std::vector<std::string>* names) {
    DIR* directory = ::opendir(path);
    if (directory == nullptr) return false;
    // The traditional "every file" mask also covers names without a dot.
    bool everything = std::strcmp(mask, "*.*") == 0;
    while (dirent* entry = ::readdir(directory)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // Matches are appended, so names already in the vector stay. With flags 0 a wildcard also
        // matches a leading dot: "*" takes ".profile".
        if (everything || ::fnmatch(mask, name, 0) == 0) names->emplace_back(name);
    }
    ::closedir(directory);
    return true;
}

}  // namespace platform
