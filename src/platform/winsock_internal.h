// Shared internals of the socket library: start-up state, error numbers, the
// per-socket table and the blocking wait.
#pragma once

#include <poll.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/winsock.h"

namespace ws::internal {

// False, with WSANOTINITIALISED set, before the first WSAStartup.
bool Started();

// Sets the thread's last error and returns SOCKET_ERROR, for `return Fail(e)`.
int Fail(int error);

// The Winsock number for an errno value.
int FromErrno(int err);

// The Winsock error for a getaddrinfo or getnameinfo result code.
int FromResolverError(int code);

// Where a socket is in its life, as far as notifications care: only sockets
// that are connecting, connected or listening can have anything to report.
enum class Stage { kUnknown, kFresh, kConnecting, kConnected, kListening, kClosed };

// What the library remembers about one descriptor.
struct SocketState {
    bool nonBlocking = false;  // as the caller sees it; the descriptor always is
    bool shutSend = false;
    bool shutRecv = false;
    Stage stage = Stage::kUnknown;
    int pendingError = 0;  // Winsock error for the next SO_ERROR query
    // WSAAsyncSelect registration: events asked for and those armed to post.
    QNFHWND hwnd = nullptr;
    unsigned msg = 0;
    long events = 0;
    long armed = 0;
    bool parked = false;           // nothing to post until the caller acts
    std::uint64_t generation = 0;  // tells a registration from a later one
    std::uint64_t rearms = 0;      // counts re-arms: one during a poll forbids parking on it
};

// The table is guarded by its own lock; hold it only for short updates.
struct SocketTable {
    std::mutex lock;
    std::unordered_map<SOCKET, SocketState> sockets;
    // Finds the state, adding a fresh (blocking) one for an unknown descriptor.
    SocketState& At(SOCKET s) { return sockets[s]; }
};
SocketTable& Sockets();

// Makes a descriptor this layer opened (always non-blocking) known with a
// fresh state.
void Track(SOCKET s, bool nonBlocking, Stage stage);
// The caller-visible mode of a descriptor; an unknown one is taken on as a
// blocking socket. False, with the error set, for a descriptor that is not an
// open socket. A known one costs no system call.
bool Prepare(SOCKET s, bool* nonBlocking);
// Moves a known descriptor to another stage.
void SetStage(SOCKET s, Stage stage, int pendingError = 0);
// Forgets a descriptor: its mode and any notification registration.
void Forget(SOCKET s);
bool IsNonBlocking(SOCKET s);

// True when the thread is already inside a blocking call; sets
// WSAEINPROGRESS then, since Winsock 1.1 allows one blocking call per thread.
bool RefuseNestedBlocking();

// Waits for the descriptors (poll(2) records) and, meanwhile, runs the blocking
// hook whenever the thread's message queue has input. timeoutMs -1: no limit.
// Returns the number of ready records, 0 on time-out, or SOCKET_ERROR with
// the error set (WSAEINTR when WSACancelBlockingCall ended the wait).
int BlockingWait(pollfd* fds, nfds_t count, int timeoutMs);

// Asynchronous notification bookkeeping (the watcher thread).
void AsyncRearm(SOCKET s, long events);  // the caller did what re-enables them
void AsyncWake();                        // the table changed: poll again
// An accepted socket takes over its listener's registration.
void AsyncInherit(SOCKET listener, SOCKET accepted);

}  // namespace ws::internal
