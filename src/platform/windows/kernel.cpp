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

bool TlsSetValue(int slot, std::uintptr_t value) {
    return slot != kNoSlot &&
           ::TlsSetValue(static_cast<DWORD>(slot), reinterpret_cast<void*>(value)) != 0;
}

std::uintptr_t TlsGetValue(int slot) {
    if (slot == kNoSlot) return 0;
    return reinterpret_cast<std::uintptr_t>(::TlsGetValue(static_cast<DWORD>(slot)));
}

void SecureZeroMemory(void* data, std::size_t size) {
    ::RtlSecureZeroMemory(data, size);
}

}  // namespace platform
