// Kernel services on Windows: the system's thread ids, tick counter and
// thread-local slots.
#include "platform/kernel.h"

namespace platform {

ThreadId CurrentThreadId() {
    return ::GetCurrentThreadId();
}

std::uint32_t TickCount() {
    return ::GetTickCount();
}

int TlsAlloc() {
    DWORD slot = ::TlsAlloc();
    return slot == TLS_OUT_OF_INDEXES ? kNoSlot : static_cast<int>(slot);
}

bool TlsFree(int slot) {
    return slot != kNoSlot && ::TlsFree(static_cast<DWORD>(slot)) != 0;
}

// The thread's last error is Winsock's too (WSAGetLastError), and the
// system's TlsGetValue clears it on success: the library's own error slot is
// read and written between a failed socket call and the look at its error, so
// both calls leave the thread's error as they found it.
bool TlsSetValue(int slot, std::uintptr_t value) {
    if (slot == kNoSlot) return false;
    DWORD kept = ::GetLastError();
    bool set = ::TlsSetValue(static_cast<DWORD>(slot), reinterpret_cast<void*>(value)) != 0;
    ::SetLastError(kept);
    return set;
}

std::uintptr_t TlsGetValue(int slot) {
    if (slot == kNoSlot) return 0;
    DWORD kept = ::GetLastError();
    void* value = ::TlsGetValue(static_cast<DWORD>(slot));
    ::SetLastError(kept);
    return reinterpret_cast<std::uintptr_t>(value);
}

void SecureZeroMemory(void* data, std::size_t size) {
    ::RtlSecureZeroMemory(data, size);
}

}  // namespace platform
