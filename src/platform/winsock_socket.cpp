// Creating, connecting, accepting, naming and closing sockets.
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/winsock_internal.h"

namespace ws {
namespace {

using internal::Fail;
using internal::FromErrno;
using internal::Stage;

// Call this straight after the failing host call, before anything else can change errno.
int FailErrno() {
    return Fail(FromErrno(errno));
}

// Winsock's length checks for an in-out address length.
bool BadLength(const sockaddr* addr, const int* len) {
    // A null address passes, because accept may be called without one. getpeername and getsockname
    // need an address and so test for null themselves.
    return addr != nullptr && (len == nullptr || *len < static_cast<int>(sizeof(sockaddr)));
}

// An IPv6 address travels with Winsock's family number; the host wants its
// own. Returns the host form in `host`, or false for a record too short.
bool ToHost(const sockaddr* name, int namelen, sockaddr_storage* host, socklen_t* hostLength) {
    if (name->sa_family == AF_INET6) {
        // The shorter sockaddr limit below is not enough for IPv6: a length of 16 passes there,
        // but this record takes 28 bytes.
        if (namelen < static_cast<int>(sizeof(sockaddr_in6))) return false;
        std::memcpy(host, name, sizeof(sockaddr_in6));
        host->ss_family = sys::kAfInet6;
        *hostLength = sizeof(sockaddr_in6);
        return true;
    }
    if (namelen < static_cast<int>(sizeof(sockaddr))) return false;
    // The caller's length is capped at the size of the destination: with 128 bytes of storage, a
    // namelen of 200 copies 128 and reports 128 to the host.
    std::size_t n = std::min(static_cast<std::size_t>(namelen), sizeof *host);
    std::memcpy(host, name, n);
    *hostLength = static_cast<socklen_t>(n);
    return true;
}

// The family number of an address the host filled in, as Winsock gives it.
void FromHost(sockaddr* name, socklen_t length) {
    // The length test comes first because a shorter answer would leave the family field unwritten.
    if (length >= sizeof(sa_family_t) && name->sa_family == sys::kAfInet6)
        name->sa_family = AF_INET6;
}

// Reading SO_ERROR also clears it in the host, so the caller must keep the result. If the query
// itself fails, its errno is returned instead, and the failure is not mistaken for 0.
int SocketErrorOf(SOCKET s) {
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(s, sys::kSolSocket, sys::kSoError, &err, &len) != 0) return errno;
    return err;
}

}  // namespace

SOCKET socket(int af, int type, int protocol) {
    if (!internal::Started()) return INVALID_SOCKET;
    if (af != AF_INET && af != AF_INET6) return Fail(WSAEAFNOSUPPORT);
    int host = af == AF_INET6 ? sys::kAfInet6 : sys::kAfInet;
    // The descriptor is non-blocking whatever the caller expects. Track records false, blocking,
    // as the mode the caller sees, and accept and connect imitate it by waiting in BlockingWait.
    int fd = ::socket(host, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (fd < 0) return FailErrno();
    internal::Track(fd, false, Stage::kFresh);
    return fd;
}

int bind(SOCKET s, const sockaddr* name, int namelen) {
    if (!internal::Started()) return SOCKET_ERROR;
    sockaddr_storage host;
    socklen_t hostLength;
    if (name == nullptr || !ToHost(name, namelen, &host, &hostLength)) return Fail(WSAEFAULT);
    if (::bind(s, reinterpret_cast<sockaddr*>(&host), hostLength) != 0) return FailErrno();
    return 0;
}

int listen(SOCKET s, int backlog) {
    if (!internal::Started()) return SOCKET_ERROR;
    bool nonBlocking;
    if (!internal::Prepare(s, &nonBlocking)) return SOCKET_ERROR;
    if (::listen(s, backlog) != 0) return FailErrno();
    // Set only once the host has agreed, since getsockopt answers SO_ACCEPTCONN from this stage
    // without asking the host.
    internal::SetStage(s, Stage::kListening);
    internal::AsyncRearm(s, 0);
    return 0;
}

// Tries first and waits only when nothing is queued, then tries again: a wake-up does not promise
// a connection, as another thread may have taken it or the peer may have left.
SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen) {
    if (!internal::Started()) return INVALID_SOCKET;
    if (BadLength(addr, addrlen)) return Fail(WSAEFAULT);
    bool nonBlocking;
    if (!internal::Prepare(s, &nonBlocking)) return INVALID_SOCKET;
    if (!nonBlocking && internal::RefuseNestedBlocking()) return INVALID_SOCKET;
    for (;;) {
        // Reset on each turn, because the host call uses it as both input and output.
        socklen_t len = addr != nullptr ? static_cast<socklen_t>(*addrlen) : 0;
        int fd = ::accept4(s, addr, addr != nullptr ? &len : nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            if (addr != nullptr) {
                // The host reports the full address length even when it cut the address to fit, so
                // the length handed back is limited to the caller's room: 28 reported for a
                // 16-byte buffer gives 16.
                FromHost(addr, len);
                *addrlen = std::min(static_cast<int>(len), *addrlen);
            }
            // The new socket has the listener's mode and registration.
            internal::Track(fd, nonBlocking, Stage::kConnected);
            internal::AsyncInherit(s, fd);
            internal::AsyncRearm(s, FD_ACCEPT);
            return fd;
        }
        // Saved now, because AsyncRearm below may change errno.
        int err = errno;
        if (err == EINTR) continue;
        if (err == EAGAIN || err == EWOULDBLOCK) {
            internal::AsyncRearm(s, FD_ACCEPT);
            if (nonBlocking) return Fail(WSAEWOULDBLOCK);
            pollfd p{s, POLLIN, 0};
            if (internal::BlockingWait(&p, 1, -1) < 0) return INVALID_SOCKET;
            continue;
        }
        return Fail(FromErrno(err));
    }
}

int connect(SOCKET s, const sockaddr* name, int namelen) {
    if (!internal::Started()) return SOCKET_ERROR;
    sockaddr_storage host;
    socklen_t hostLength;
    if (name == nullptr || !ToHost(name, namelen, &host, &hostLength)) return Fail(WSAEFAULT);
    bool nonBlocking;
    if (!internal::Prepare(s, &nonBlocking)) return SOCKET_ERROR;
    if (!nonBlocking && internal::RefuseNestedBlocking()) return SOCKET_ERROR;
    int r = ::connect(s, reinterpret_cast<sockaddr*>(&host), hostLength);
    int err = r == 0 ? 0 : errno;
    // These errors mean the call was refused without starting an attempt, so the recorded stage is
    // left alone. A second connect on a connected socket, for example, must not mark it closed.
    if (err == EALREADY || err == EISCONN || err == EBADF || err == ENOTSOCK ||
        err == EAFNOSUPPORT || err == EFAULT || err == EINVAL)
        return Fail(FromErrno(err));
    if (nonBlocking) {
        // Winsock reports every non-blocking connect as pending: the outcome,
        // even a refusal known at once, comes through select and SO_ERROR.
        const bool pending = err == 0 || err == EINPROGRESS || err == EINTR;
        // A refusal known at once is recorded as kConnecting with its translated error. select
        // then counts the socket as writable because of that error, and getsockopt hands it over
        // through SO_ERROR.
        internal::SetStage(s, Stage::kConnecting, pending ? 0 : FromErrno(err));
        internal::AsyncRearm(s, FD_CONNECT);
        return Fail(WSAEWOULDBLOCK);
    }
    // An interrupted connect carries on in the host, so it is waited for like one in progress;
    // calling connect again would only report EALREADY.
    if (err == EINPROGRESS || err == EINTR) {
        internal::SetStage(s, Stage::kConnecting);
        pollfd p{s, POLLOUT, 0};
        if (internal::BlockingWait(&p, 1, -1) < 0) return SOCKET_ERROR;
        // Becoming writable says that the attempt has ended, not that it succeeded, so the outcome
        // has to be fetched.
        err = SocketErrorOf(s);
    }
    if (err != 0) {
        internal::SetStage(s, Stage::kClosed);
        return Fail(FromErrno(err));
    }
    internal::SetStage(s, Stage::kConnected);
    return 0;
}

int getpeername(SOCKET s, sockaddr* name, int* namelen) {
    if (!internal::Started()) return SOCKET_ERROR;
    // BadLength lets a null name through, hence the separate test.
    if (name == nullptr || BadLength(name, namelen)) return Fail(WSAEFAULT);
    socklen_t len = static_cast<socklen_t>(*namelen);
    if (::getpeername(s, name, &len) != 0) return FailErrno();
    FromHost(name, len);
    *namelen = std::min(static_cast<int>(len), *namelen);
    return 0;
}

int getsockname(SOCKET s, sockaddr* name, int* namelen) {
    if (!internal::Started()) return SOCKET_ERROR;
    if (name == nullptr || BadLength(name, namelen)) return Fail(WSAEFAULT);
    socklen_t len = static_cast<socklen_t>(*namelen);
    if (::getsockname(s, name, &len) != 0) return FailErrno();
    FromHost(name, len);
    *namelen = std::min(static_cast<int>(len), *namelen);
    return 0;
}

int shutdown(SOCKET s, int how) {
    if (!internal::Started()) return SOCKET_ERROR;
    int posixHow;
    switch (how) {
        case SD_RECEIVE:
            posixHow = SHUT_RD;
            break;
        case SD_SEND:
            posixHow = SHUT_WR;
            break;
        case SD_BOTH:
            posixHow = SHUT_RDWR;
            break;
        default:
            return Fail(WSAEINVAL);
    }
    if (::shutdown(s, posixHow) != 0) return FailErrno();
    auto& table = internal::Sockets();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.sockets.find(s);
    if (it != table.sockets.end()) {
        // Each test excludes only the opposite direction, so SD_BOTH passes both and sets both
        // flags, while SD_SEND sets shutSend alone. The flags are reached only after the host call
        // succeeded.
        if (how != SD_SEND) it->second.shutRecv = true;
        if (how != SD_RECEIVE) it->second.shutSend = true;
    }
    return 0;
}

int closesocket(SOCKET s) {
    if (!internal::Started()) return SOCKET_ERROR;
    // Forget first, so that the watcher never polls a number reused after close.
    internal::Forget(s);
    // The record is gone by now even if close fails, and a failure does not bring it back.
    if (::close(s) != 0) return FailErrno();
    return 0;
}

}  // namespace ws
