// Internal view of the calling thread's message queue, for the socket layer's
// blocking waits, which must wake when a message arrives.
#pragma once

#include <cstdint>

#include "qnfwin.h"

namespace platform {

// A descriptor that polls readable (POLLIN) while the calling thread's queue
// holds a posted or sent message. Created on first use; owned by the queue.
int MessageQueueFd();

// Handles messages sent to the calling thread's windows from other threads.
void HandleSentMessages();

// True when a posted message is waiting in the calling thread's queue.
bool HasPostedMessages();

// Posts a message to a window as QnfWinPostMessage does, unless the very same
// message (window, number, both parameters) still waits in its queue: a
// notification that says again what a queued one says is not queued twice.
// False when the window takes no messages.
bool PostUnlessQueued(QNFHWND hwnd, std::uint32_t message, QNFWPARAM wParam, QNFLPARAM lParam);

}  // namespace platform
