// Local directory trees as the mirror walks and changes them: entries with
// their kind, size and time (symbolic links seen as links, never followed),
// and the calls that create, rename, remove and date files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class LocalKind { kFile, kDirectory, kLink, kOther, kMissing };

struct LocalEntry {
    std::string name;
    LocalKind kind = LocalKind::kOther;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // seconds since 1970, UTC
};

// What `path` itself is (a link is kLink, not its target); kMissing when
// nothing is there.
LocalEntry LocalStatus(const char* path);

// Every entry of directory `path` but "." and "..". False when it cannot be
// read.
bool ListLocalDirectory(const char* path, std::vector<LocalEntry>* entries);

// Each true on success; errno tells why not.
bool MakeLocalDirectory(const char* path);  // one level, 0755; true when it is already one
bool RenameLocal(const char* from, const char* to);
bool RemoveLocalFile(const char* path);
bool RemoveLocalDirectory(const char* path);  // empty directories only
// The modification (and access) time of `path`, whole seconds, UTC; a link
// itself is never followed.
bool SetLocalFileTime(const char* path, std::int64_t modified);

}  // namespace platform
