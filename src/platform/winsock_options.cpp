// ioctlsocket, getsockopt and setsockopt: Winsock levels, options and
// commands translated to the host's.
#include <errno.h>
#include <sys/socket.h>

#include "platform/winsock_internal.h"

namespace ws {
namespace {

using internal::Fail;
using internal::FromErrno;

// Both numbers are the host's. Callers must test for a negative level before using the name, since
// the 0 in {-1, 0} carries no meaning of its own.
struct Option {
    int level;
    int name;
};

// The host's option for a Winsock one; level -1 when there is none.
Option HostOption(int level, int name) {
    // The TCP level goes to the host unchanged and only the option name is translated; for socket
    // options both numbers are replaced.
    if (level == IPPROTO_TCP) {
        if (name == TCP_NODELAY) return {IPPROTO_TCP, sys::kTcpNoDelay};
        if (name == TCP_KEEPIDLE) return {IPPROTO_TCP, sys::kTcpKeepIdle};
        if (name == TCP_KEEPINTVL) return {IPPROTO_TCP, sys::kTcpKeepInterval};
        return {-1, 0};
    }
    if (level != SOL_SOCKET) return {-1, 0};
    switch (name) {
        case SO_DEBUG:
            return {sys::kSolSocket, sys::kSoDebug};
        case SO_ACCEPTCONN:
            return {sys::kSolSocket, sys::kSoAcceptConn};
        case SO_REUSEADDR:
            return {sys::kSolSocket, sys::kSoReuseAddr};
        case SO_KEEPALIVE:
            return {sys::kSolSocket, sys::kSoKeepAlive};
        case SO_DONTROUTE:
            return {sys::kSolSocket, sys::kSoDontRoute};
        case SO_BROADCAST:
            return {sys::kSolSocket, sys::kSoBroadcast};
        case SO_OOBINLINE:
            return {sys::kSolSocket, sys::kSoOobInline};
        case SO_SNDBUF:
            return {sys::kSolSocket, sys::kSoSndBuf};
        case SO_RCVBUF:
            return {sys::kSolSocket, sys::kSoRcvBuf};
        case SO_ERROR:
            return {sys::kSolSocket, sys::kSoError};
        case SO_TYPE:
            return {sys::kSolSocket, sys::kSoType};
        // SO_LINGER and SO_DONTLINGER would end here as unknown. They never arrive, because
        // getsockopt and setsockopt hand them to GetLinger and SetLinger first: their value is not
        // a plain host int.
        default:
            return {-1, 0};
    }
}

// The error a failed connect left for SO_ERROR, taken once.
int TakePendingError(SOCKET s) {
    auto& table = internal::Sockets();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.sockets.find(s);
    if (it == table.sockets.end()) return 0;
    // Reading and clearing happen under one lock, so two threads asking at once cannot both
    // receive the error. The value is a Winsock number already, since connect translates it before
    // recording it.
    int err = it->second.pendingError;
    it->second.pendingError = 0;
    return err;
}

// Whether a socket this layer saw connect, be accepted or listen is
// listening (1 or 0), without asking the host; -1 when it cannot tell.
int KnownListening(SOCKET s) {
    auto& table = internal::Sockets();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.sockets.find(s);
    if (it == table.sockets.end()) return -1;
    switch (it->second.stage) {
        case internal::Stage::kListening:
            return 1;
        case internal::Stage::kConnecting:
        case internal::Stage::kConnected:
            return 0;
        // A socket that is merely fresh, or whose connect failed, falls through to here, and
        // getsockopt then asks the host.
        default:
            return -1;
    }
}

// One host record answers both options, SO_DONTLINGER being the negative of l_onoff: with l_onoff
// 0 it reads as 1. On entry *optlen is the room the caller has, on success the size written.
int GetLinger(SOCKET s, int name, char* optval, int* optlen) {
    ::linger host{};
    socklen_t len = sizeof host;
    // The host is asked before the caller's room is checked, so a bad socket is reported as such
    // even when the buffer is also too short.
    if (::getsockopt(s, sys::kSolSocket, sys::kSoLinger, &host, &len) != 0)
        return Fail(FromErrno(errno));
    if (name == SO_DONTLINGER) {
        if (*optlen < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
        *reinterpret_cast<int*>(optval) = host.l_onoff == 0;
        *optlen = sizeof(int);
        return 0;
    }
    if (*optlen < static_cast<int>(sizeof(linger))) return Fail(WSAEFAULT);
    // The Winsock record has 16-bit fields. Any nonzero l_onoff is reported as exactly 1, and a
    // time set through SetLinger fits because it came from the same kind of field.
    linger out{static_cast<unsigned short>(host.l_onoff != 0),
               static_cast<unsigned short>(host.l_linger)};
    *reinterpret_cast<linger*>(optval) = out;
    *optlen = sizeof(linger);
    return 0;
}

int SetLinger(SOCKET s, int name, const char* optval, int optlen) {
    ::linger host{};
    if (name == SO_DONTLINGER) {
        if (optlen < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
        // The sense is inverted: a value of 1 turns l_onoff off, and 0 turns it on with the
        // l_linger of 0 that the initialiser gave.
        host.l_onoff = *reinterpret_cast<const int*>(optval) == 0;
    } else {
        if (optlen < static_cast<int>(sizeof(linger))) return Fail(WSAEFAULT);
        const linger* in = reinterpret_cast<const linger*>(optval);
        host.l_onoff = in->l_onoff;
        host.l_linger = in->l_linger;
    }
    if (::setsockopt(s, sys::kSolSocket, sys::kSoLinger, &host, sizeof host) != 0)
        return Fail(FromErrno(errno));
    return 0;
}

}  // namespace

// The order of the checks decides which error wins: an unknown option gives WSAENOPROTOOPT even if
// the buffer is too small, and nothing is written to optval until every check has passed.
int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
    if (!internal::Started()) return SOCKET_ERROR;
    if (optval == nullptr || optlen == nullptr) return Fail(WSAEFAULT);
    if (level == SOL_SOCKET && (optname == SO_LINGER || optname == SO_DONTLINGER))
        return GetLinger(s, optname, optval, optlen);
    Option host = HostOption(level, optname);
    if (host.level < 0) return Fail(WSAENOPROTOOPT);
    if (*optlen < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
    // The whole && expression is the condition of the ?:, so any other option yields -1 and goes
    // on to the host call below.
    int known = level == SOL_SOCKET && optname == SO_ACCEPTCONN ? KnownListening(s) : -1;
    if (known >= 0) {
        *reinterpret_cast<int*>(optval) = known;
        *optlen = sizeof(int);
        return 0;
    }
    int value = 0;
    socklen_t len = sizeof value;
    if (::getsockopt(s, host.level, host.name, &value, &len) != 0) return Fail(FromErrno(errno));
    // A connect that failed at once on a non-blocking socket left its error in the table, not in
    // the kernel. If the host then reports 0, the first call returns that stored error and the
    // next returns 0. A host error takes precedence, but the stored one is cleared either way.
    if (level == SOL_SOCKET && optname == SO_ERROR) {
        int pending = TakePendingError(s);
        value = value != 0 ? FromErrno(value) : pending;
    }
    *reinterpret_cast<int*>(optval) = value;
    *optlen = sizeof(int);
    return 0;
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    if (!internal::Started()) return SOCKET_ERROR;
    if (optval == nullptr) return Fail(WSAEFAULT);
    if (level == SOL_SOCKET && (optname == SO_LINGER || optname == SO_DONTLINGER))
        return SetLinger(s, optname, optval, optlen);
    Option host = HostOption(level, optname);
    // HostOption knows these three because getsockopt reads them; they describe state and cannot
    // be set, so they are refused here.
    if (host.level < 0 || optname == SO_ACCEPTCONN || optname == SO_ERROR || optname == SO_TYPE)
        return Fail(WSAENOPROTOOPT);
    // Winsock takes a one-byte BOOL as well as an int.
    int value;
    // Lengths 1 to 3 use the first byte only. Going through unsigned char keeps it positive: a
    // byte of 0xFF becomes 255, not -1.
    if (optlen >= static_cast<int>(sizeof(int)))
        value = *reinterpret_cast<const int*>(optval);
    else if (optlen >= 1)
        value = static_cast<unsigned char>(*optval);
    else
        return Fail(WSAEFAULT);
    // The host gets a full int whatever length the caller passed, since value has been widened by
    // now.
    if (::setsockopt(s, host.level, host.name, &value, sizeof value) != 0)
        return Fail(FromErrno(errno));
    return 0;
}

int ioctlsocket(SOCKET s, long cmd, unsigned long* argp) {
    if (!internal::Started()) return SOCKET_ERROR;
    if (argp == nullptr) return Fail(WSAEFAULT);
    bool nonBlocking;
    if (!internal::Prepare(s, &nonBlocking)) return SOCKET_ERROR;
    if (cmd == FIONBIO) {
        auto& table = internal::Sockets();
        std::lock_guard<std::mutex> guard(table.lock);
        internal::SocketState& state = table.At(s);
        // A socket that reports to a window must stay non-blocking.
        if (*argp == 0 && state.events != 0) return Fail(WSAEINVAL);
        // No host call is needed. Descriptors are created non-blocking by socket and accept, and
        // this flag only tells calls such as accept and connect whether to wait on the caller's
        // behalf.
        state.nonBlocking = *argp != 0;
        return 0;
    }
    if (cmd == FIONREAD) {
        int count = 0;
        // The host writes an int, while *argp is an unsigned long that may be wider. Passing argp
        // straight through could leave its upper bytes unset.
        if (::ioctl(s, sys::kFionRead, &count) != 0) return Fail(FromErrno(errno));
        *argp = static_cast<unsigned long>(count);
        return 0;
    }
    if (cmd == SIOCATMARK) {
        int mark = ::sockatmark(s);
        if (mark < 0) return Fail(FromErrno(errno));
        // Winsock answers TRUE when no urgent data is waiting to be read.
        *argp = mark == 0 ? 1 : 0;
        return 0;
    }
    return Fail(WSAEINVAL);
}

}  // namespace ws
