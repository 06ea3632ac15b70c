// Reading and writing: recv, recvfrom, send, sendto. A blocking call waits in
// BlockingWait; a non-blocking one reports WSAEWOULDBLOCK.
#include <errno.h>

#include <algorithm>

#include "platform/winsock_internal.h"

namespace ws {
namespace {

using internal::Fail;
using internal::FromErrno;

// These bits go to the kernel unchanged; Begin rejects any other with WSAEOPNOTSUPP.
constexpr int kKnownFlags = MSG_OOB | MSG_PEEK | MSG_DONTROUTE;

struct Shutdowns {
    bool send = false;
    bool recv = false;
};

// Copies both flags under the lock, so no reference into the table outlives it. An unknown
// descriptor counts as not shut down.
Shutdowns ShutdownsOf(SOCKET s) {
    auto& table = internal::Sockets();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.sockets.find(s);
    if (it == table.sockets.end()) return {};
    return {it->second.shutSend, it->second.shutRecv};
}

// Common checks; false with the error set when the call cannot go on.
bool Begin(SOCKET s, const char* buf, int len, int flags, bool* nonBlocking) {
    if (!internal::Started()) return false;
    if (len < 0 || (buf == nullptr && len > 0)) {
        Fail(WSAEFAULT);
        return false;
    }
    if (flags & ~kKnownFlags) {
        Fail(WSAEOPNOTSUPP);
        return false;
    }
    // Comes after the argument checks, so a malformed call does not add the descriptor to the
    // table.
    if (!internal::Prepare(s, nonBlocking)) return false;
    // Only blocking sockets are refused, so a blocking hook may still use non-blocking ones.
    if (!*nonBlocking && internal::RefuseNestedBlocking()) return false;
    return true;
}

// Tries the read first and waits only when nothing is there. After a wait it tries again rather
// than assuming success, since another thread may have taken the data.
int Receive(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) {
    bool nonBlocking;
    if (!Begin(s, buf, len, flags, &nonBlocking)) return SOCKET_ERROR;
    if (from != nullptr && (fromlen == nullptr || *fromlen < static_cast<int>(sizeof(sockaddr))))
        return Fail(WSAEFAULT);
    if (ShutdownsOf(s).recv) return Fail(WSAESHUTDOWN);
    const long rearm = (flags & MSG_OOB) ? FD_OOB : FD_READ;
    for (;;) {
        socklen_t addrLen = from != nullptr ? static_cast<socklen_t>(*fromlen) : 0;
        ssize_t n = ::recvfrom(s, buf, static_cast<size_t>(len), flags | MSG_DONTWAIT, from,
                               from != nullptr ? &addrLen : nullptr);
        // Saved at once, because the calls that follow may change errno.
        int err = n < 0 ? errno : 0;
        if (err == EINTR) continue;
        // Any recv re-enables the read notification; the watcher posts again if
        // data remains.
        internal::AsyncRearm(s, rearm);
        if (n >= 0) {
            // The kernel may report an address longer than the room given: with 16 bytes of room
            // and a 28-byte address, the caller gets 16.
            if (from != nullptr) *fromlen = std::min(static_cast<int>(addrLen), *fromlen);
            return static_cast<int>(n);
        }
        if (err != EAGAIN && err != EWOULDBLOCK) return Fail(FromErrno(err));
        if (nonBlocking) return Fail(WSAEWOULDBLOCK);
        pollfd p{s, static_cast<short>((flags & MSG_OOB) ? POLLPRI : POLLIN), 0};
        if (internal::BlockingWait(&p, 1, -1) < 0) return SOCKET_ERROR;
    }
}

// A blocking call loops until all is sent: if 4000 of 10000 bytes are taken, the next pass offers
// 6000 from offset 4000. A non-blocking call returns what the first successful pass took. The test
// at the bottom lets a zero length still reach sendto once.
int Send(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) {
    bool nonBlocking;
    if (!Begin(s, buf, len, flags, &nonBlocking)) return SOCKET_ERROR;
    if (to != nullptr && tolen < static_cast<int>(sizeof(sockaddr))) return Fail(WSAEFAULT);
    if (ShutdownsOf(s).send) return Fail(WSAESHUTDOWN);
    int sent = 0;
    do {
        // MSG_NOSIGNAL turns a broken connection into EPIPE, reported as WSAECONNRESET, instead of
        // a signal that could end the process.
        ssize_t n = ::sendto(s, buf + sent, static_cast<size_t>(len - sent),
                             flags | MSG_DONTWAIT | MSG_NOSIGNAL, to,
                             to != nullptr ? static_cast<socklen_t>(tolen) : 0);
        if (n >= 0) {
            sent += static_cast<int>(n);
            if (nonBlocking) break;
            continue;
        }
        int err = errno;
        if (err == EINTR) continue;
        if (err == EAGAIN || err == EWOULDBLOCK) {
            // Winsock posts FD_WRITE again only after a send that would block.
            internal::AsyncRearm(s, FD_WRITE);
            if (nonBlocking) return sent > 0 ? sent : Fail(WSAEWOULDBLOCK);
            pollfd p{s, POLLOUT, 0};
            // A canceled or failed wait still reports bytes already handed over, so the caller
            // does not send them twice.
            if (internal::BlockingWait(&p, 1, -1) < 0) return sent > 0 ? sent : SOCKET_ERROR;
            continue;
        }
        if (sent > 0) return sent;
        return Fail(FromErrno(err));
    } while (sent < len);
    return sent;
}

}  // namespace

int recv(SOCKET s, char* buf, int len, int flags) {
    return Receive(s, buf, len, flags, nullptr, nullptr);
}

// With a null `from`, `fromlen` is ignored and the call equals recv.
int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) {
    return Receive(s, buf, len, flags, from, fromlen);
}

int send(SOCKET s, const char* buf, int len, int flags) {
    return Send(s, buf, len, flags, nullptr, 0);
}

// With a null `to`, `tolen` is ignored and the call equals send.
int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) {
    return Send(s, buf, len, flags, to, tolen);
}

}  // namespace ws
