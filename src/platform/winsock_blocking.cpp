// Blocking calls: the wait that keeps the thread's windows alive, the blocking
// hook, WSAIsBlocking and WSACancelBlockingCall.
#include <errno.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "platform/message_queue.h"
#include "platform/winsock_internal.h"

namespace ws {
namespace internal {
namespace {

// Returns 0, so RunHook calls it once per wake-up.
int DefaultBlockingHook() {
    platform::HandleSentMessages();
    return 0;
}

// One hook serves the whole process, while the blocking state below is per thread.
std::atomic<FARPROC> g_hook{&DefaultBlockingHook};

// Being per thread, a wait can be canceled only by code that runs inside it, such as the hook or a
// window procedure it calls.
struct BlockingState {
    bool blocking = false;
    bool canceled = false;
};
thread_local BlockingState t_blocking;

// Marks the thread as blocking and clears both flags on every way out. It does not restore an
// outer state, so callers must test RefuseNestedBlocking first.
class BlockingScope {
  public:
    BlockingScope() { t_blocking = {true, false}; }
    ~BlockingScope() { t_blocking = {}; }
    BlockingScope(const BlockingScope&) = delete;
    BlockingScope& operator=(const BlockingScope&) = delete;
};

// How long to leave the queue unwatched when the hook left posted messages
// behind (the default hook takes none): sent messages still get handled.
constexpr int kStuckQueueSliceMs = 10;

// Runs the hook until it has nothing more to do or the call was canceled.
void RunHook() {
    FARPROC hook = g_hook.load(std::memory_order_acquire);
    while (!t_blocking.canceled && hook() != 0) {
    }
    // Also covers an installed hook that leaves sent messages alone.
    platform::HandleSentMessages();
}

}  // namespace

bool RefuseNestedBlocking() {
    if (!t_blocking.blocking) return false;
    Fail(WSAEINPROGRESS);
    return true;
}

int BlockingWait(pollfd* fds, nfds_t count, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    BlockingScope scope;
    std::vector<pollfd> all(fds, fds + count);
    // The queue's descriptor sits at index `count`, behind the caller's records, and is never
    // counted as ready.
    all.push_back({platform::MessageQueueFd(), POLLIN, 0});
    // Fixed once, so interrupted polls and hook runs do not stretch the time-out.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    bool stuck = false;
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            // Rounded up: 0.4 ms left waits 1 ms instead of spinning on zero-length polls.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            wait = left.count() < 0 ? 0 : static_cast<int>(left.count());
        }
        if (stuck && (wait < 0 || wait > kStuckQueueSliceMs)) wait = kStuckQueueSliceMs;
        for (pollfd& p : all) p.revents = 0;
        // While stuck, the queue is left out, since its unread messages could end each poll at
        // once.
        int r = ::poll(all.data(), stuck ? count : count + 1, wait);
        if (r < 0) {
            if (errno == EINTR) continue;
            return Fail(FromErrno(errno));
        }
        if (stuck || (all[count].revents & POLLIN)) {
            RunHook();
            // Cancellation wins even if a descriptor became ready in the same poll.
            if (t_blocking.canceled) return Fail(WSAEINTR);
            stuck = platform::HasPostedMessages();
        }
        int ready = 0;
        for (nfds_t i = 0; i < count; ++i) {
            fds[i].revents = all[i].revents;
            if (all[i].revents != 0) ++ready;
        }
        if (ready > 0) return ready;
        // Tested after the ready count, so a descriptor found ready by the last poll beats the
        // time-out.
        if (timeoutMs >= 0 && Clock::now() >= deadline) return 0;
    }
}

}  // namespace internal

using internal::Fail;

int WSAIsBlocking() {
    return internal::t_blocking.blocking ? 1 : 0;
}

// Only sets a flag; BlockingWait acts on it once the hook has returned.
int WSACancelBlockingCall() {
    if (!internal::Started()) return SOCKET_ERROR;
    if (!internal::t_blocking.blocking) return Fail(WSAEINVAL);
    internal::t_blocking.canceled = true;
    return 0;
}

FARPROC WSASetBlockingHook(FARPROC lpBlockFunc) {
    if (!internal::Started()) return nullptr;
    if (internal::RefuseNestedBlocking()) return nullptr;
    if (lpBlockFunc == nullptr) {
        Fail(WSAEFAULT);
        return nullptr;
    }
    return internal::g_hook.exchange(lpBlockFunc, std::memory_order_acq_rel);
}

// Goes back to the default hook, not to the one that WSASetBlockingHook replaced.
int WSAUnhookBlockingHook() {
    if (!internal::Started()) return SOCKET_ERROR;
    if (internal::RefuseNestedBlocking()) return SOCKET_ERROR;
    internal::g_hook.store(&internal::DefaultBlockingHook, std::memory_order_release);
    return 0;
}

}  // namespace ws
