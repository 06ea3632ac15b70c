// What the tests need from the system beyond the C++ library, the same on Linux and on
// Windows: fresh directories, environment variables, the process id.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

namespace qnf::test {

// A new directory under the temporary directory (/tmp on Linux), its name starting with
// `prefix`; empty on failure.
std::string MakeTempDirectory(const std::string& prefix);
// Sets `name`, or removes it when `value` is null.
void SetEnvironment(const char* name, const char* value);
int ProcessId();

// A path from UTF-8 text, whatever the system's own narrow encoding (Windows: a code page).
inline std::filesystem::path Utf8Path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A path as UTF-8 text, with '/' between its parts.
inline std::string Utf8Of(const std::filesystem::path& path) {
    std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// localtime_r, gmtime_r and timegm.
std::tm LocalTime(std::time_t when);
std::tm UtcTime(std::time_t when);
std::time_t FromUtc(std::tm when);
// Sets a file's access and modification times; false on failure.
bool SetFileTimes(const std::filesystem::path& path, std::time_t when);

// A symbolic link at `link` to `target` (a name in the link's directory); false when the system
// made none. Windows makes links for some users only, and Wine 8 for none: its
// CreateSymbolicLinkW reports success and makes nothing (tests/windows/wine_gaps/
// symbolic_link_stub.c). A test that wants a link asks kLinksMayBeMissing before it fails.
bool MakeFileLink(const std::filesystem::path& target, const std::filesystem::path& link);
#ifdef _WIN32
inline constexpr bool kLinksMayBeMissing = true;
#else
inline constexpr bool kLinksMayBeMissing = false;
#endif

}  // namespace qnf::test
