// The per-thread message queue behind the window layer: posted messages, the
// messages other threads sent and wait on, and the eventfd that lets a poll(2)
// wake when either list is non-empty.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/kernel.h"
#include "platform/window_registry.h"
#include "qnfwin.h"

namespace platform::win {

struct Queue;

// A message sent from another thread; the sender waits until `done`.
struct SentMessage {
    QNFHWND hwnd = nullptr;
    std::uint32_t message = 0;
    QNFWPARAM wParam = 0;
    QNFLPARAM lParam = 0;
    std::shared_ptr<Queue> sender;
    QNFLRESULT result = 0;  // guarded, with done, by sender->lock
    bool done = false;
};

struct Queue {
    explicit Queue(ThreadId owner);
    ~Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // Makes fd readable exactly while a list is non-empty. Lock held.
    void UpdateSignal();

    const ThreadId owner;
    int fd = -1;
    std::mutex lock;
    // Notified on every post, every arriving sent message and every completed
    // send of this thread.
    std::condition_variable changed;
    std::deque<QNFMSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::uint64_t postCount = 0;  // lets a filtered wait notice new posts
    bool closed = false;          // the owner thread has exited
    bool signalled = false;
};

// The calling thread's queue, created on first use and closed at thread exit.
// Null only when memory runs out.
const std::shared_ptr<Queue>& CurrentQueue();

// Queues a message for `target` (null: a thread message) on q. False when the
// queue is closed or the window no longer takes messages. `unlessQueued`:
// nothing is added when the same message is queued already (true then).
bool Post(Queue& q, const Window* target, QNFHWND hwnd, std::uint32_t message, QNFWPARAM wParam,
          QNFLPARAM lParam, bool unlessQueued = false);

// Hands a message to the owner of a window of another thread and waits for its
// result, handling messages sent to the calling thread meanwhile. 0 when the
// window or its thread goes away first.
QNFLRESULT SendToOwner(const std::shared_ptr<Window>& target, std::uint32_t message,
                       QNFWPARAM wParam, QNFLPARAM lParam);

// Delivers every message sent to q's thread, oldest first.
void HandleSent(Queue& q);

// Looks for a posted message matching the filter and copies it to msg,
// removing it when asked. *seen receives the post count the search saw.
bool Take(Queue& q, QNFMSG* msg, QNFHWND hwnd, std::uint32_t first, std::uint32_t last, bool remove,
          std::uint64_t* seen);

// Blocks until a message is sent to q's thread or one is posted after `seen`.
void WaitForChange(Queue& q, std::uint64_t seen);

// Stops w taking messages: marks it kFinal, drops its posted messages and
// fails the sends still waiting for it.
void CloseWindow(Window& w);

}  // namespace platform::win
