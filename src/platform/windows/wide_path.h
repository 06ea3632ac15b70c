// Local names on Windows: the library's text is UTF-8, the system's file names
// UTF-16, so every path is widened before it reaches a W call.
#pragma once

#include <string>

namespace platform {

// Empty for a null or invalid name (no file has that name).
std::wstring WidePath(const char* path);
// The UTF-8 form of a name the system returned.
std::string NarrowName(const wchar_t* name);

}  // namespace platform
