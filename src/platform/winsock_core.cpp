// Start-up counting, the per-thread error, the socket table, byte order,
// address text and the set helpers.
#include <errno.h>
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/winsock_internal.h"

namespace ws {
namespace internal {
namespace {

// Successful WSAStartup calls not yet matched by WSACleanup; the library counts as started while
// this is above zero.
std::atomic<int> g_startups{0};
thread_local int t_lastError = 0;

}  // namespace

bool Started() {
    if (g_startups.load(std::memory_order_acquire) > 0) return true;
    t_lastError = WSANOTINITIALISED;
    return false;
}

int Fail(int error) {
    t_lastError = error;
    return SOCKET_ERROR;
}

namespace {

// errno values and the Winsock numbers they are reported as; anything else
// is WSAEINVAL.
struct ErrnoMapping {
    int err;
    int wsa;
};
constexpr ErrnoMapping kErrnoMappings[] = {
    {0, 0},
    {EINTR, WSAEINTR},
    {EBADF, WSAENOTSOCK},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETOOMANYREFS, WSAETOOMANYREFS},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {ELOOP, WSAELOOP},
    {ENAMETOOLONG, WSAENAMETOOLONG},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
    {ENOTEMPTY, WSAENOTEMPTY},
    {EUSERS, WSAEUSERS},
    {EDQUOT, WSAEDQUOT},
    {ESTALE, WSAESTALE},
    {EREMOTE, WSAEREMOTE},
};

}  // namespace

int FromErrno(int err) {
    for (const ErrnoMapping& m : kErrnoMappings)
        if (m.err == err) return m.wsa;
    return WSAEINVAL;
}

// The static is initialised once even if several threads arrive together. Callers take `lock`
// themselves before touching the map.
SocketTable& Sockets() {
    // Never destroyed: sockets may be used by threads still running at exit.
    static SocketTable* table = new SocketTable;
    return *table;
}

// Replaces the whole entry, so a reused descriptor number does not inherit shutdown flags, a
// pending error or a registration from the socket that had it before.
void Track(SOCKET s, bool nonBlocking, Stage stage) {
    SocketTable& table = Sockets();
    std::lock_guard<std::mutex> guard(table.lock);
    SocketState& state = table.sockets[s] = SocketState{};
    state.nonBlocking = nonBlocking;
    state.stage = stage;
}

// The lock is released for the system calls and taken again to add the entry, so another thread
// may add the same descriptor in between. The final lookup then finds that entry and reports its
// mode instead of overwriting it.
bool Prepare(SOCKET s, bool* nonBlocking) {
    SocketTable& table = Sockets();
    {
        std::lock_guard<std::mutex> guard(table.lock);
        auto it = table.sockets.find(s);
        if (it != table.sockets.end()) {
            *nonBlocking = it->second.nonBlocking;
            return true;
        }
    }
    // A descriptor made elsewhere (inherited, duplicated): blocking, as Winsock
    // sockets start out, once it is known to be a socket at all.
    int type = 0;
    socklen_t length = sizeof type;
    // Serves as the test for a socket: it fails for a closed descriptor and for an ordinary file.
    if (::getsockopt(s, sys::kSolSocket, sys::kSoType, &type, &length) != 0) {
        Fail(FromErrno(errno));
        return false;
    }
    int flags = ::fcntl(s, F_GETFL);
    if (flags < 0) {
        Fail(WSAENOTSOCK);
        return false;
    }
    // The descriptor becomes non-blocking although the table records a blocking socket; waiting is
    // done by BlockingWait instead. The flag belongs to the open file description, so duplicates
    // of the descriptor see it too.
    if (!(flags & O_NONBLOCK)) ::fcntl(s, F_SETFL, flags | O_NONBLOCK);
    std::lock_guard<std::mutex> guard(table.lock);
    *nonBlocking = table.sockets[s].nonBlocking;
    return true;
}

// Overwrites the pending error as well, so leaving out the argument clears it. The watcher is not
// woken here: a registered socket whose new stage should be polled also needs AsyncWake or
// AsyncRearm.
void SetStage(SOCKET s, Stage stage, int pendingError) {
    SocketTable& table = Sockets();
    std::lock_guard<std::mutex> guard(table.lock);
    SocketState& state = table.sockets[s];
    state.stage = stage;
    state.pendingError = pendingError;
}

// With the entry gone, the watcher drops any poll result it still holds for this number. It is
// woken only for a registered socket, and after the lock is released, so that it rebuilds its poll
// set without the descriptor.
void Forget(SOCKET s) {
    bool registered = false;
    {
        SocketTable& table = Sockets();
        std::lock_guard<std::mutex> guard(table.lock);
        auto it = table.sockets.find(s);
        if (it == table.sockets.end()) return;
        registered = it->second.events != 0;
        table.sockets.erase(it);
    }
    if (registered) AsyncWake();
}

// Unlike Prepare, this neither adds an unknown descriptor nor sets an error; it just answers
// false.
bool IsNonBlocking(SOCKET s) {
    SocketTable& table = Sockets();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.sockets.find(s);
    return it != table.sockets.end() && it->second.nonBlocking;
}

}  // namespace internal

using internal::Fail;

// Errors are returned directly and do not go through the thread's last error.
int WSAStartup(uint16_t wVersionRequired, WSADATA* lpWSAData) {
    // The major version is in the low byte: 0x0101 is 1.1, 0x0001 is 1.0 and refused, and 0x0002
    // is 2.0 and accepted.
    const unsigned major = wVersionRequired & 0xFF;
    const unsigned minor = wVersionRequired >> 8;
    if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
    if (lpWSAData == nullptr) return WSAEFAULT;
    std::memset(lpWSAData, 0, sizeof *lpWSAData);
    // This library offers 1.1; a caller that asks for more gets 1.1 and decides.
    lpWSAData->wVersion = major == 1 ? wVersionRequired : 0x0101;
    lpWSAData->wHighVersion = 0x0101;
    std::snprintf(lpWSAData->szDescription, sizeof lpWSAData->szDescription,
                  "Sockets 1.1 over POSIX sockets");
    std::snprintf(lpWSAData->szSystemStatus, sizeof lpWSAData->szSystemStatus, "Running");
    lpWSAData->iMaxSockets = 32767;
    lpWSAData->iMaxUdpDg = 65467;
    // Counted only after every check has passed, so a failed call must not be paired with
    // WSACleanup.
    internal::g_startups.fetch_add(1, std::memory_order_acq_rel);
    return 0;
}

// Only lowers the count; tracked sockets stay in the table.
int WSACleanup() {
    int count = internal::g_startups.load(std::memory_order_acquire);
    while (count > 0) {
        // A compare-and-exchange keeps the count from going below zero. If two threads race on a
        // count of 1, one brings it to 0; the other's exchange fails, reloads 0 and ends in
        // WSANOTINITIALISED.
        if (internal::g_startups.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel))
            return 0;
    }
    return Fail(WSANOTINITIALISED);
}

void WSASetLastError(int iError) {
    internal::t_lastError = iError;
}

// Successful calls do not reset the value, so it is meaningful only right after a failure.
int WSAGetLastError() {
    return internal::t_lastError;
}

// The leading `::` selects the system function; without it this and the three functions below
// would call themselves.
uint32_t htonl(uint32_t hostlong) {
    return ::htonl(hostlong);
}
uint16_t htons(uint16_t hostshort) {
    return ::htons(hostshort);
}
uint32_t ntohl(uint32_t netlong) {
    return ::ntohl(netlong);
}
uint16_t ntohs(uint16_t netshort) {
    return ::ntohs(netshort);
}

uint32_t inet_addr(const char* cp) {
    if (cp == nullptr) return INADDR_NONE;
    return ::inet_addr(cp);
}

char* inet_ntoa(in_addr in) {
    thread_local char text[16];
    // The address is in network order, so its bytes in memory already run from left to right on
    // any host.
    const auto* b = reinterpret_cast<const unsigned char*>(&in.s_addr);
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

// Old array entries stay behind but are not read, because the helpers look no further than
// `fd_count`.
void FD_ZERO_(fd_set* set) {
    set->fd_count = 0;
}

// A socket already present, or a full set, leaves the set unchanged without any report.
void FD_SET_(SOCKET s, fd_set* set) {
    if (FD_ISSET_(s, set) || set->fd_count >= FD_SETSIZE) return;
    set->fd_array[set->fd_count++] = s;
}

void FD_CLR_(SOCKET s, fd_set* set) {
    SOCKET* end = set->fd_array + set->fd_count;
    SOCKET* it = std::find(set->fd_array, end, s);
    if (it == end) return;
    // Closes the gap and keeps the order: removing 5 from {3, 5, 7} gives {3, 7} with a count of
    // 2.
    std::copy(it + 1, end, it);
    --set->fd_count;
}

int FD_ISSET_(SOCKET s, const fd_set* set) {
    // The clamp keeps the search inside the array even if the caller's count is too large.
    const SOCKET* end = set->fd_array + std::min(set->fd_count, FD_SETSIZE);
    return std::find(set->fd_array, end, s) != end;
}

}  // namespace ws
