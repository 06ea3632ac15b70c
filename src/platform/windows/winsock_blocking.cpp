// The blocking calls of Winsock 1.1 over Winsock 2: a select that keeps the
// calling thread's windows alive by running the blocking hook while messages
// wait, WSAIsBlocking, WSACancelBlockingCall, and one blocking call per
// thread. The system's select cannot wake for a window message, so it is
// called in short slices with a look at the queue between them.
#include <algorithm>
#include <atomic>

#include "platform/message_queue.h"
#include "platform/winsock.h"

namespace ws {
namespace {

// How long a message may wait for a blocked thread to notice it.
constexpr DWORD kSliceMs = 10;

std::atomic<int> g_startups{0};

int DefaultBlockingHook() {
    platform::HandleSentMessages();
    return 0;
}

std::atomic<FARPROC> g_hook{&DefaultBlockingHook};

struct BlockingState {
    bool blocking = false;
    bool canceled = false;
};
thread_local BlockingState t_blocking;

class BlockingScope {
  public:
    BlockingScope() { t_blocking = {true, false}; }
    ~BlockingScope() { t_blocking = {}; }
    BlockingScope(const BlockingScope&) = delete;
    BlockingScope& operator=(const BlockingScope&) = delete;
};

int Fail(int error) {
    ::WSASetLastError(error);
    return SOCKET_ERROR;
}

bool Started() {
    if (g_startups.load(std::memory_order_acquire) > 0) return true;
    Fail(WSANOTINITIALISED);
    return false;
}

bool RefuseNestedBlocking() {
    if (!t_blocking.blocking) return false;
    Fail(WSAEINPROGRESS);
    return true;
}

bool MessagesWaiting() {
    return HIWORD(::GetQueueStatus(QS_ALLINPUT)) != 0;
}

void RunHook() {
    FARPROC hook = g_hook.load(std::memory_order_acquire);
    while (!t_blocking.canceled && hook() != 0) {
    }
    platform::HandleSentMessages();
}

bool Empty(const fd_set* set) {
    return set == nullptr || set->fd_count == 0;
}

}  // namespace

void FD_ZERO_(fd_set* set) {
    set->fd_count = 0;
}

void FD_SET_(SOCKET s, fd_set* set) {
    if (FD_ISSET_(s, set) || set->fd_count >= FD_SETSIZE) return;
    set->fd_array[set->fd_count++] = s;
}

void FD_CLR_(SOCKET s, fd_set* set) {
    SOCKET* end = set->fd_array + set->fd_count;
    SOCKET* it = std::find(set->fd_array, end, s);
    if (it == end) return;
    std::copy(it + 1, end, it);
    --set->fd_count;
}

int FD_ISSET_(SOCKET s, const fd_set* set) {
    const SOCKET* end = set->fd_array + set->fd_count;
    return std::find(set->fd_array, end, s) != end ? 1 : 0;
}

int WSAStartup(std::uint16_t wVersionRequired, WSADATA* lpWSAData) {
    int result = ::WSAStartup(wVersionRequired, lpWSAData);
    if (result == 0) g_startups.fetch_add(1, std::memory_order_acq_rel);
    return result;
}

int WSACleanupCounted() {
    int result = ::WSACleanup();
    if (result == 0) g_startups.fetch_sub(1, std::memory_order_acq_rel);
    return result;
}

int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout) {
    if (!Started()) return SOCKET_ERROR;
    bool polling = timeout != nullptr && timeout->tv_sec == 0 && timeout->tv_usec == 0;
    if (polling) {
        timeval none{0, 0};
        return ::select(nfds, readfds, writefds, exceptfds, &none);
    }
    if (RefuseNestedBlocking()) return SOCKET_ERROR;
    BlockingScope scope;
    const fd_set none{};
    const fd_set read = readfds != nullptr ? *readfds : none;
    const fd_set write = writefds != nullptr ? *writefds : none;
    const fd_set except = exceptfds != nullptr ? *exceptfds : none;
    const bool nothing = Empty(readfds) && Empty(writefds) && Empty(exceptfds);
    const ULONGLONG limit = timeout != nullptr ? static_cast<ULONGLONG>(timeout->tv_sec) * 1000 +
                                                     static_cast<ULONGLONG>(timeout->tv_usec) / 1000
                                               : 0;
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        if (MessagesWaiting()) RunHook();
        if (t_blocking.canceled) return Fail(WSAEINTR);
        DWORD slice = kSliceMs;
        if (timeout != nullptr) {
            ULONGLONG spent = ::GetTickCount64() - start;
            if (spent >= limit)
                slice = 0;
            else if (limit - spent < slice)
                slice = static_cast<DWORD>(limit - spent);
        }
        int ready = 0;
        if (nothing) {
            ::MsgWaitForMultipleObjectsEx(0, nullptr, slice, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        } else {
            if (readfds != nullptr) *readfds = read;
            if (writefds != nullptr) *writefds = write;
            if (exceptfds != nullptr) *exceptfds = except;
            timeval wait{0, static_cast<long>(slice) * 1000};
            ready = ::select(nfds, readfds, writefds, exceptfds, &wait);
        }
        if (ready != 0) return ready;
        if (timeout != nullptr && slice == 0) return 0;
    }
}

int WSAIsBlocking() {
    return t_blocking.blocking ? 1 : 0;
}

int WSACancelBlockingCall() {
    if (!Started()) return SOCKET_ERROR;
    if (!t_blocking.blocking) return Fail(WSAEINVAL);
    t_blocking.canceled = true;
    return 0;
}

FARPROC WSASetBlockingHook(FARPROC lpBlockFunc) {
    if (!Started()) return nullptr;
    if (RefuseNestedBlocking()) return nullptr;
    if (lpBlockFunc == nullptr) {
        Fail(WSAEFAULT);
        return nullptr;
    }
    return g_hook.exchange(lpBlockFunc, std::memory_order_acq_rel);
}

int WSAUnhookBlockingHook() {
    if (!Started()) return SOCKET_ERROR;
    if (RefuseNestedBlocking()) return SOCKET_ERROR;
    g_hook.store(&DefaultBlockingHook, std::memory_order_release);
    return 0;
}

}  // namespace ws
