/*
 * Provides small process services on top of the C++ library, pthreads and OpenSSL; the slot
 * functions work together on a key that TlsAlloc hands out.
 */
#include "platform/kernel.h"

#include <openssl/crypto.h>
#include <pthread.h>

#include <atomic>
#include <chrono>

namespace platform {

ThreadId CurrentThreadId() {
    static std::atomic<ThreadId> next{1};
    // The initialiser runs once per thread, so a thread keeps its number; relaxed order is enough
    // because only uniqueness matters.
    thread_local const ThreadId id = next.fetch_add(1, std::memory_order_relaxed);
    return id;
}

std::uint32_t TickCount() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Keeps the low 32 bits; unsigned subtraction of two ticks therefore stays right across a
    // wrap.
    return static_cast<std::uint32_t>(ms);
}

int TlsAlloc() {
    pthread_key_t key;
    // No destructor is given, so whatever a stored value refers to is not released at thread exit.
    if (pthread_key_create(&key, nullptr) != 0) return kNoSlot;
    return static_cast<int>(key);
}

bool TlsFree(int slot) {
    return slot != kNoSlot && pthread_key_delete(static_cast<pthread_key_t>(slot)) == 0;
}

bool TlsSetValue(int slot, std::uintptr_t value) {
    if (slot == kNoSlot) return false;
    return pthread_setspecific(static_cast<pthread_key_t>(slot), reinterpret_cast<void*>(value)) ==
           0;
}

std::uintptr_t TlsGetValue(int slot) {
    if (slot == kNoSlot) return 0;
    // A slot the thread has not set reads as 0, just like a stored 0.
    return reinterpret_cast<std::uintptr_t>(pthread_getspecific(static_cast<pthread_key_t>(slot)));
}

void SecureZeroMemory(void* data, std::size_t size) {
    OPENSSL_cleanse(data, size);
}

}  // namespace platform
