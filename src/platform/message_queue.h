// Internal view of the calling thread's message queue, for the socket layer's
// blocking waits, which must wake when a message arrives.
#pragma once

namespace platform {

// A descriptor that polls readable (POLLIN) while the calling thread's queue
// holds a posted or sent message. Created on first use; owned by the queue.
int MessageQueueFd();

// Handles messages sent to the calling thread's windows from other threads.
void HandleSentMessages();

// True when a posted message is waiting in the calling thread's queue.
bool HasPostedMessages();

}  // namespace platform
