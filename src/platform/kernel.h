// Kernel services the library stands on: thread identity, the millisecond tick
// counter, thread-local slots, the re-entrant library lock and the wiping of
// secrets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#ifdef _WIN32
// winbase.h makes SecureZeroMemory a macro; the name below is this layer's.
#include <windows.h>
#undef SecureZeroMemory
#endif

namespace platform {

using ThreadId = std::uint32_t;

// A small, process-unique number for the calling thread (never 0).
ThreadId CurrentThreadId();

// Milliseconds from a monotonic clock, wrapping around every 2^32 ms.
std::uint32_t TickCount();

// Thread-local slots: each slot holds one pointer-sized value per thread.
constexpr int kNoSlot = -1;
int TlsAlloc();
bool TlsFree(int slot);
bool TlsSetValue(int slot, std::uintptr_t value);
std::uintptr_t TlsGetValue(int slot);

// A lock that the thread holding it may take again.
using RecursiveLock = std::recursive_mutex;

// Overwrites memory that held a secret in a way the compiler cannot drop as a
// dead store.
void SecureZeroMemory(void* data, std::size_t size);

}  // namespace platform
