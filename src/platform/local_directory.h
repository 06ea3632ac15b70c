// Local directories: whether a path is one, and the names it holds.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The longest local path the system takes, terminator excluded.
std::size_t LongestLocalPath();

// True when `path` names an existing directory (symbolic links followed).
bool IsLocalDirectory(const char* path);

// The names in directory `path` that match the wildcard `mask` (shell
// wildcards; "*.*" matches every name, dotted or not), without "." and "..",
// in the order the file system gives them. False when the directory cannot
// be read.
bool MatchingLocalNames(const char* path, const char* mask, std::vector<std::string>* names);

}  // namespace platform
