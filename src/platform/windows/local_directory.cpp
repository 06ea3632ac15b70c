// Local directories on Windows: attributes and FindFirstFileW, with the
// wildcard matched by this layer so that it means what it means on Linux.
#include "platform/local_directory.h"

#include <windows.h>

#include <cstring>

#include "platform/windows/wide_path.h"

namespace platform {
namespace {

// Shell wildcards: * any run, ? any one character, [...] a set (with ! or ^
// to negate, a-z ranges); every other character stands for itself.
bool Matches(const char* mask, const char* name) {
    while (*mask != '\0') {
        if (*mask == '*') {
            while (*mask == '*') ++mask;
            if (*mask == '\0') return true;
            for (const char* rest = name; *rest != '\0'; ++rest)
                if (Matches(mask, rest)) return true;
            return false;
        }
        if (*name == '\0') return false;
        if (*mask == '?') {
            ++mask;
            ++name;
            continue;
        }
        if (*mask == '[') {
            const char* p = mask + 1;
            bool negate = *p == '!' || *p == '^';
            if (negate) ++p;
            bool found = false;
            bool first = true;
            while (*p != '\0' && (first || *p != ']')) {
                first = false;
                char low = *p;
                char high = low;
                if (p[1] == '-' && p[2] != '\0' && p[2] != ']') {
                    high = p[2];
                    p += 2;
                }
                if (*name >= low && *name <= high) found = true;
                ++p;
            }
            if (*p == ']') {
                if (found == negate) return false;
                mask = p + 1;
                ++name;
                continue;
            }
            // An unclosed '[' stands for itself.
        }
        if (*mask != *name) return false;
        ++mask;
        ++name;
    }
    return *name == '\0';
}

}  // namespace

std::size_t LongestLocalPath() {
    return MAX_PATH - 1;
}

bool IsLocalDirectory(const char* path) {
    std::wstring wide = WidePath(path);
    if (wide.empty()) return false;
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool MatchingLocalNames(const char* path, const char* mask, std::vector<std::string>* names) {
    std::wstring pattern = WidePath(path);
    if (pattern.empty() || !IsLocalDirectory(path)) return false;
    if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    bool everything = std::strcmp(mask, "*.*") == 0;
    do {
        std::string name = NarrowName(found.cFileName);
        if (name.empty() || name == "." || name == "..") continue;
        if (everything || Matches(mask, name.c_str())) names->push_back(std::move(name));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return true;
}

}  // namespace platform
