// The library's own records in a socket trace (FtpEnableTrace): they go to
// the trace component's WSATraceWrite, when the component has one.
#pragma once

#include <cstdint>

namespace net {

// The name the component is loaded by.
#ifdef _WIN32
inline constexpr const char* kTraceComponent = "qnfnethook.dll";
#else
inline constexpr const char* kTraceComponent = "libqnfnethook.so.1";
#endif

// A printf-style text line of at most 1023 characters, written with the
// level less TRACE_HEXDUMP. Returns WSATraceWrite's result, or 0.
int TraceText(std::uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A block of data (a password in it is masked). Returns WSATraceWrite's
// result, or 0.
int TraceData(std::uint32_t level, const void* data, int length);

}  // namespace net
