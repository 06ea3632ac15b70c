// The public window API: windows, posting, sending and the message loop.
#include <poll.h>

#include <cerrno>
#include <chrono>

#include "platform/kernel.h"
#include "platform/window_queue.h"
#include "platform/window_registry.h"
#include "qnfwin.h"

using platform::win::LookUpWindow;
using platform::win::Queue;

namespace {

// Routes messages to window procedures on the thread that owns the window: a send runs the
// procedure directly or is passed to the owner, while a post waits in the owner's queue until that
// thread takes and dispatches it. Sending, posting and dispatching look the window up by its
// handle each time, so a handle that no longer resolves yields 0 instead of a call. An owner
// thread has to keep calling the peek, get or wait functions, because these also handle what other
// threads have sent. The window's state decides whether sends and dispatches still reach the
// procedure.
QNFLRESULT CallProc(const platform::win::Window& w, std::uint32_t message, QNFWPARAM wParam,
                    QNFLPARAM lParam) {
    QNFWNDPROC proc = w.proc.load();
    return proc != nullptr ? proc(w.handle, message, wParam, lParam) : 0;
}

bool HasPosted(Queue& q) {
    std::lock_guard<std::mutex> guard(q.lock);
    return !q.posted.empty();
}

// Milliseconds left until the deadline, rounded up so that a wait never ends
// just before it.
int Remaining(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    // With 2.1 ms left this gives 3; a deadline already passed gives 0, never a negative number,
    // which poll would take as waiting forever.
    auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

extern "C" {

// The window belongs to the calling thread, whose queue it is tied to from here on. No message is
// sent to the procedure on creation.
QNFHWND QnfWinCreateWindow(QNFWNDPROC proc, void* userData) {
    if (proc == nullptr) return nullptr;
    const auto& q = platform::win::CurrentQueue();
    if (q == nullptr) return nullptr;
    auto w = platform::win::AddWindow(proc, userData, q);
    return w != nullptr ? w->handle : nullptr;
}

int QnfWinDestroyWindow(QNFHWND hWnd) {
    auto w = LookUpWindow(hWnd);
    if (w == nullptr || w->owner != platform::CurrentThreadId()) return 0;
    // A second destroy from inside the procedure must not start over.
    int expected = platform::win::kAlive;
    // Only the call that moves the state on from kAlive continues; a nested one gets 0 back.
    if (!w->state.compare_exchange_strong(expected, platform::win::kDestroying)) return 0;
    CallProc(*w, QNF_WM_DESTROY, 0, 0);
    platform::win::CloseWindow(*w);
    // Still a window during QNF_WM_NCDESTROY, so that the procedure can read
    // its user data to free it.
    CallProc(*w, QNF_WM_NCDESTROY, 0, 0);
    // Removal comes last, since the handle has to resolve while both destroy messages run.
    platform::win::RemoveWindow(hWnd);
    return 1;
}

int QnfWinIsWindow(QNFHWND hWnd) {
    return LookUpWindow(hWnd) != nullptr ? 1 : 0;
}

uint32_t QnfWinGetWindowThreadId(QNFHWND hWnd) {
    auto w = LookUpWindow(hWnd);
    return w != nullptr ? w->owner : 0;
}

uint32_t QnfWinGetCurrentThreadId(void) {
    return platform::CurrentThreadId();
}

void* QnfWinGetUserData(QNFHWND hWnd) {
    auto w = LookUpWindow(hWnd);
    return w != nullptr ? w->userData : nullptr;
}

QNFWNDPROC QnfWinGetWindowProc(QNFHWND hWnd) {
    auto w = LookUpWindow(hWnd);
    return w != nullptr ? w->proc.load() : nullptr;
}

// Returns the procedure replaced, which the new one can pass to QnfWinCallWindowProc to hand
// messages on. The exchange is atomic, so two threads replacing it at once each get a different
// predecessor in the sequence.
QNFWNDPROC QnfWinSetWindowProc(QNFHWND hWnd, QNFWNDPROC proc) {
    if (proc == nullptr) return nullptr;
    auto w = LookUpWindow(hWnd);
    return w != nullptr ? w->proc.exchange(proc) : nullptr;
}

QNFLRESULT QnfWinCallWindowProc(QNFWNDPROC proc, QNFHWND hWnd, uint32_t uMsg, QNFWPARAM wParam,
                                QNFLPARAM lParam) {
    return proc != nullptr ? proc(hWnd, uMsg, wParam, lParam) : 0;
}

int QnfWinPostMessage(QNFHWND hWnd, uint32_t uMsg, QNFWPARAM wParam, QNFLPARAM lParam) {
    // Without a window the message goes to the calling thread's own queue.
    if (hWnd == nullptr) {
        const auto& q = platform::win::CurrentQueue();
        return q != nullptr && platform::win::Post(*q, nullptr, nullptr, uMsg, wParam, lParam);
    }
    auto w = LookUpWindow(hWnd);
    return w != nullptr && platform::win::Post(*w->queue, w.get(), hWnd, uMsg, wParam, lParam);
}

void QnfWinPostQuitMessage(int exitCode) {
    const auto& q = platform::win::CurrentQueue();
    if (q == nullptr) return;
    platform::win::Post(*q, nullptr, nullptr, QNF_WM_QUIT,
                        static_cast<QNFWPARAM>(static_cast<QNFLPARAM>(exitCode)), 0);
}

QNFLRESULT QnfWinSendMessage(QNFHWND hWnd, uint32_t uMsg, QNFWPARAM wParam, QNFLPARAM lParam) {
    auto w = LookUpWindow(hWnd);
    if (w == nullptr) return 0;
    if (w->owner != platform::CurrentThreadId())
        return platform::win::SendToOwner(w, uMsg, wParam, lParam);
    // States are compared by order, so a new one must be placed with this test in mind. CallProc
    // does not check the state itself, which is how QnfWinDestroyWindow can still deliver its last
    // message.
    if (w->state.load() >= platform::win::kFinal) return 0;
    return CallProc(*w, uMsg, wParam, lParam);
}

int QnfWinPeekMessage(QNFMSG* msg, QNFHWND hWnd, uint32_t first, uint32_t last, uint32_t remove) {
    if (msg == nullptr) return 0;
    const auto& q = platform::win::CurrentQueue();
    if (q == nullptr) return 0;
    // Sent messages are handled even if no posted one matches the filter, so procedures may run
    // inside a peek that returns 0.
    platform::win::HandleSent(*q);
    return platform::win::Take(*q, msg, hWnd, first, last, (remove & QNF_PM_REMOVE) != 0, nullptr);
}

// Returns 1 for a message, 0 for QNF_WM_QUIT and -1 without a message buffer or queue. As -1 is
// not zero either, a loop should test for a result above 0.
int QnfWinGetMessage(QNFMSG* msg, QNFHWND hWnd, uint32_t first, uint32_t last) {
    if (msg == nullptr) return -1;
    const auto& q = platform::win::CurrentQueue();
    if (q == nullptr) return -1;
    for (;;) {
        platform::win::HandleSent(*q);
        // Take fills this in and WaitForChange receives it, which ties the wait to the queue as
        // Take saw it.
        std::uint64_t seen = 0;
        if (platform::win::Take(*q, msg, hWnd, first, last, true, &seen))
            return msg->message == QNF_WM_QUIT ? 0 : 1;
        platform::win::WaitForChange(*q, seen);
    }
}

int QnfWinTranslateMessage(const QNFMSG*) {
    return 0;
}

QNFLRESULT QnfWinDispatchMessage(const QNFMSG* msg) {
    if (msg == nullptr) return 0;
    auto w = LookUpWindow(msg->hwnd);
    // Procedures run on their owner thread only.
    if (w == nullptr || w->owner != platform::CurrentThreadId()) return 0;
    if (w->state.load() >= platform::win::kFinal) return 0;
    return CallProc(*w, msg->message, msg->wParam, msg->lParam);
}

// The result is a mask: 1 for a posted message, 2 for the descriptor, 3 for both, 0 for a timeout
// and -1 with errno set on failure. Messages stay in the queue for the caller to take. An fd of -1
// waits on the queue alone, a negative timeout without limit.
int QnfWinWaitMessageOrFd(int fd, short events, int timeoutMs) {
    const auto& q = platform::win::CurrentQueue();
    if (q == nullptr || q->fd < 0) {
        errno = ENOMEM;
        return -1;
    }
    const bool forever = timeoutMs < 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    for (;;) {
        platform::win::HandleSent(*q);
        int mask = HasPosted(*q) ? 1 : 0;
        pollfd fds[2] = {{q->fd, POLLIN, 0}, {fd, events, 0}};
        // With a message already posted, poll runs with a wait of 0, just to learn whether the
        // descriptor is ready too. Otherwise the time is worked out afresh from the fixed
        // deadline, so signals and sent messages do not lengthen the wait.
        int wait = mask != 0 ? 0 : forever ? -1 : Remaining(deadline);
        int n = poll(fds, fd == -1 ? 1 : 2, wait);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (fd != -1) {
            if (fds[1].revents & POLLNVAL) {
                errno = EBADF;
                return -1;
            }
            // poll reports errors and hang-ups without being asked; counting them as ready lets
            // the caller find out from its next read or write.
            if (fds[1].revents & (events | POLLERR | POLLHUP)) mask |= 2;
        }
        if (fds[0].revents & POLLIN) {
            platform::win::HandleSent(*q);
            if (HasPosted(*q)) mask |= 1;
        }
        if (mask != 0) return mask;
        // Only sent messages woke us: they are handled, so wait on.
        if (n == 0) return 0;
    }
}

}  // extern "C"
