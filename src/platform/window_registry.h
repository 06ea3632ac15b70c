// The process-wide table of live windows. A handle is a counter value that is
// never handed out twice, so a stale handle simply fails to look up and no
// caller ever touches a freed window.
#pragma once

#include <atomic>
#include <memory>

#include "platform/kernel.h"
#include "qnfwin.h"

namespace platform::win {

struct Queue;

enum WindowState : int {
    kAlive,       // takes every message
    kDestroying,  // QNF_WM_DESTROY is being delivered; still takes messages
    kFinal,       // QNF_WM_NCDESTROY is due or running; takes nothing more
};

struct Window {
    QNFHWND handle = nullptr;
    ThreadId owner = 0;
    std::shared_ptr<Queue> queue;  // the owner's
    void* userData = nullptr;
    std::atomic<QNFWNDPROC> proc{nullptr};
    // Only moves forward. The step to kFinal is taken under the owner queue's
    // lock, so a post or send checked under that lock cannot slip in after
    // the window's last message.
    std::atomic<int> state{kAlive};
};

// Null when memory runs out.
std::shared_ptr<Window> AddWindow(QNFWNDPROC proc, void* userData, std::shared_ptr<Queue> queue);

std::shared_ptr<Window> LookUpWindow(QNFHWND handle);

void RemoveWindow(QNFHWND handle);

// Forgets every window of a thread that is exiting; their procedures are not
// called, since the thread's own state may already be gone.
void RemoveThreadWindows(ThreadId owner);

}  // namespace platform::win
