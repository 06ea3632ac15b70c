// Checks on local files made before connecting, so that a bad local path fails at once and
// with the system's own reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qnftp {

// Where a download goes: `local` (empty: `remote_name` in the current directory; a directory:
// `remote_name` inside it). Throws a local Failure when the directory it goes into is
// missing or not writable.
std::string DownloadTarget(const std::string& local, const std::string& remote_name);

// The size of an existing file, or nothing when there is none.
std::optional<std::uint64_t> LocalFileSize(const std::string& path);

// Throws a local Failure unless `path` is a regular file that can be read; returns its size.
std::uint64_t CheckReadableFile(const std::string& path);

bool IsDirectory(const std::string& path);

// mkdir -p: `path` and any missing parents. Throws a local Failure when one cannot be made.
void MakeDirectories(const std::string& path);

// The directory part of a path ("a/b" -> "a", "b" -> ".", "/b" -> "/").
std::string Directory(const std::string& path);

}  // namespace qnftp
