#include "platform/window_queue.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <new>
#include <utility>
#include <vector>

#include "platform/message_queue.h"

namespace platform::win {
namespace {

// Call this with no other queue's lock held: two threads completing each other's sends would
// otherwise take the two locks in opposite order and deadlock.
void Complete(SentMessage& s, QNFLRESULT result) {
    std::lock_guard<std::mutex> guard(s.sender->lock);
    s.result = result;
    s.done = true;
    s.sender->changed.notify_all();
}

void CompleteAll(std::vector<std::shared_ptr<SentMessage>>& pending) {
    for (auto& s : pending) Complete(*s, 0);
}

bool Matches(const QNFMSG& m, QNFHWND hwnd, std::uint32_t first, std::uint32_t last) {
    // A quit request must end any message loop, whatever it filters on.
    if (m.message == QNF_WM_QUIT) return true;
    if (hwnd != nullptr && m.hwnd != hwnd) return false;
    // Two zeros mean no range. Otherwise both ends count: 5 to 7 accepts 7 but not 8.
    if (first == 0 && last == 0) return true;
    return m.message >= first && m.message <= last;
}

// The thread's queue lives in a pthread key, whose destructor runs after the
// C++ thread_local destructors, so those may still use their windows. The
// thread_local copy is only a fast path.
struct Holder {
    std::shared_ptr<Queue> queue;
};
thread_local Holder* t_holder = nullptr;

void Shutdown(Queue& q) {
    std::vector<std::shared_ptr<SentMessage>> pending;
    std::deque<QNFMSG> dropped;
    {
        std::lock_guard<std::mutex> guard(q.lock);
        // Set in the same locked step that empties the lists, so a later Post or SendToOwner is
        // refused instead of adding an entry nobody will handle.
        q.closed = true;
        pending.assign(q.sent.begin(), q.sent.end());
        q.sent.clear();
        dropped.swap(q.posted);
        q.UpdateSignal();
    }
    CompleteAll(pending);
    RemoveThreadWindows(q.owner);
}

void OnThreadExit(void* value) {
    auto* holder = static_cast<Holder*>(value);
    // If another key's destructor calls CurrentQueue after this, it builds a fresh holder instead
    // of reaching the deleted one.
    t_holder = nullptr;
    Shutdown(*holder->queue);
    delete holder;
}

pthread_key_t ExitKey() {
    static const pthread_key_t key = [] {
        pthread_key_t k{};
        pthread_key_create(&k, &OnThreadExit);
        return k;
    }();
    return key;
}

}  // namespace

// If eventfd fails, fd is -1 and UpdateSignal does nothing; waits on the condition variable still
// work.
Queue::Queue(ThreadId id) : owner(id), fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Queue::~Queue() {
    if (fd >= 0) close(fd);
}

void Queue::UpdateSignal() {
    const bool want = !posted.empty() || !sent.empty();
    // Only a change between empty and non-empty touches the descriptor. Of three posts to an empty
    // queue the first writes 1, and the read comes when the last entry leaves.
    if (fd < 0 || want == signalled) return;
    std::uint64_t value = 1;
    // The counter only ever holds 0 or 1, so neither call can block or fail
    // short of a broken descriptor.
    ssize_t n = want ? write(fd, &value, sizeof value) : read(fd, &value, sizeof value);
    if (n == static_cast<ssize_t>(sizeof value)) signalled = want;
}

const std::shared_ptr<Queue>& CurrentQueue() {
    static const std::shared_ptr<Queue> none;
    if (t_holder != nullptr) return t_holder->queue;
    try {
        auto holder = new Holder{std::make_shared<Queue>(CurrentThreadId())};
        pthread_setspecific(ExitKey(), holder);
        t_holder = holder;
        return holder->queue;
    } catch (const std::bad_alloc&) {
        return none;
    }
}

bool Post(Queue& q, const Window* target, QNFHWND hwnd, std::uint32_t message, QNFWPARAM wParam,
          QNFLPARAM lParam, bool unlessQueued) {
    std::lock_guard<std::mutex> guard(q.lock);
    if (q.closed) return false;
    if (target != nullptr && target->state.load() >= kFinal) return false;
    if (unlessQueued) {
        for (const QNFMSG& m : q.posted)
            if (m.hwnd == hwnd && m.message == message && m.wParam == wParam && m.lParam == lParam)
                return true;
    }
    try {
        q.posted.push_back(QNFMSG{hwnd, message, wParam, lParam, TickCount()});
    } catch (const std::bad_alloc&) {
        return false;
    }
    ++q.postCount;
    q.UpdateSignal();
    q.changed.notify_all();
    return true;
}

QNFLRESULT SendToOwner(const std::shared_ptr<Window>& target, std::uint32_t message,
                       QNFWPARAM wParam, QNFLPARAM lParam) {
    const std::shared_ptr<Queue>& me = CurrentQueue();
    if (me == nullptr) return 0;
    std::shared_ptr<SentMessage> s;
    try {
        s = std::make_shared<SentMessage>();
    } catch (const std::bad_alloc&) {
        return 0;
    }
    s->hwnd = target->handle;
    s->message = message;
    s->wParam = wParam;
    s->lParam = lParam;
    // This reference keeps the queue alive until the owner has stored the result and notified.
    s->sender = me;
    {
        Queue& q = *target->queue;
        std::lock_guard<std::mutex> guard(q.lock);
        if (q.closed || target->state.load() >= kFinal) return 0;
        try {
            q.sent.push_back(s);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        q.UpdateSignal();
        q.changed.notify_all();
    }
    for (;;) {
        // The owner may be sending to us at the same moment; serving our own
        // sent messages here is what keeps that from deadlocking.
        HandleSent(*me);
        std::unique_lock<std::mutex> lock(me->lock);
        // Also wakes for incoming sends, which the next pass serves. With nested sends, an outer
        // one that is already done returns only after the inner one does.
        me->changed.wait(lock, [&] { return s->done || !me->sent.empty(); });
        if (s->done) return s->result;
    }
}

void HandleSent(Queue& q) {
    for (;;) {
        std::shared_ptr<SentMessage> s;
        {
            std::lock_guard<std::mutex> guard(q.lock);
            if (q.sent.empty()) return;
            s = std::move(q.sent.front());
            // Popped before the call, so a procedure that re-enters HandleSent gets the next
            // message, not this one again.
            q.sent.pop_front();
            q.UpdateSignal();
        }
        QNFLRESULT result = 0;
        // The window may have gone since the message was queued; the sender then gets 0. The
        // reference held here keeps it alive through the call.
        std::shared_ptr<Window> w = LookUpWindow(s->hwnd);
        if (w != nullptr && w->owner == q.owner && w->state.load() < kFinal) {
            QNFWNDPROC proc = w->proc.load();
            if (proc != nullptr) result = proc(s->hwnd, s->message, s->wParam, s->lParam);
        }
        Complete(*s, result);
    }
}

bool Take(Queue& q, QNFMSG* msg, QNFHWND hwnd, std::uint32_t first, std::uint32_t last, bool remove,
          std::uint64_t* seen) {
    std::lock_guard<std::mutex> guard(q.lock);
    // Read under the same lock as the search, so a post that arrives after a failed search makes
    // WaitForChange return at once instead of being missed.
    if (seen != nullptr) *seen = q.postCount;
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!Matches(*it, hwnd, first, last)) continue;
        *msg = *it;
        if (remove) {
            q.posted.erase(it);
            q.UpdateSignal();
        }
        return true;
    }
    return false;
}

void WaitForChange(Queue& q, std::uint64_t seen) {
    std::unique_lock<std::mutex> lock(q.lock);
    // Sent messages already queued end the wait immediately, so a loop must run HandleSent before
    // waiting again or it will spin.
    q.changed.wait(lock, [&] { return !q.sent.empty() || q.postCount != seen || q.closed; });
}

void CloseWindow(Window& w) {
    std::vector<std::shared_ptr<SentMessage>> pending;
    Queue& q = *w.queue;
    {
        std::lock_guard<std::mutex> guard(q.lock);
        w.state.store(kFinal);
        std::erase_if(q.posted, [&](const QNFMSG& m) { return m.hwnd == w.handle; });
        for (auto it = q.sent.begin(); it != q.sent.end();) {
            if ((*it)->hwnd == w.handle) {
                pending.push_back(std::move(*it));
                it = q.sent.erase(it);
            } else {
                ++it;
            }
        }
        q.UpdateSignal();
    }
    // Done after unlocking, since Complete takes each sender's lock. A send that HandleSent has
    // already popped is not in this list and is completed there.
    CompleteAll(pending);
}

}  // namespace platform::win

namespace platform {

int MessageQueueFd() {
    const auto& q = win::CurrentQueue();
    // The queue owns the descriptor and closes it when destroyed.
    return q != nullptr ? q->fd : -1;
}

void HandleSentMessages() {
    const auto& q = win::CurrentQueue();
    if (q != nullptr) win::HandleSent(*q);
}

bool HasPostedMessages() {
    const auto& q = win::CurrentQueue();
    if (q == nullptr) return false;
    std::lock_guard<std::mutex> guard(q->lock);
    // Sent messages are not counted, so the descriptor can be readable while this returns false.
    return !q->posted.empty();
}

bool PostUnlessQueued(QNFHWND hwnd, std::uint32_t message, QNFWPARAM wParam, QNFLPARAM lParam) {
    auto w = win::LookUpWindow(hwnd);
    return w != nullptr && win::Post(*w->queue, w.get(), hwnd, message, wParam, lParam, true);
}

}  // namespace platform
