// select over poll(2), with Winsock's reading of the three sets.
#include <errno.h>

#include <vector>

#include "platform/winsock_internal.h"

namespace ws {
namespace {

struct Entry {
    SOCKET s;
    short events;
};

constexpr short kReadable = POLLIN | POLLHUP | POLLERR;
// A connect that has ended, either way, counts as writable: callers read the
// outcome from SO_ERROR.
constexpr short kWritable = POLLOUT | POLLHUP | POLLERR;
constexpr short kExcept = POLLPRI | POLLERR;

bool Add(std::vector<pollfd>& fds, const fd_set* set, short events) {
    if (set == nullptr) return true;
    if (set->fd_count > FD_SETSIZE) return false;
    for (unsigned i = 0; i < set->fd_count; ++i) {
        SOCKET s = set->fd_array[i];
        bool found = false;
        for (pollfd& p : fds) {
            if (p.fd == s) {
                p.events |= events;
                found = true;
                break;
            }
        }
        if (!found) fds.push_back({s, events, 0});
    }
    return true;
}

bool HasPendingError(SOCKET s) {
    auto& table = internal::Sockets();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.sockets.find(s);
    return it != table.sockets.end() && it->second.pendingError != 0;
}

// Keeps the set's sockets whose poll result matches; returns how many.
// `byError`: a connect that failed at once counts too.
int Keep(fd_set* set, const std::vector<pollfd>& fds, short mask, bool byError) {
    if (set == nullptr) return 0;
    unsigned kept = 0;
    for (unsigned i = 0; i < set->fd_count; ++i) {
        SOCKET s = set->fd_array[i];
        for (const pollfd& p : fds) {
            if (p.fd != s) continue;
            // A connect refused at once leaves its error with us, not the kernel.
            if ((p.revents & mask) || (byError && HasPendingError(s))) set->fd_array[kept++] = s;
            break;
        }
    }
    set->fd_count = kept;
    return static_cast<int>(kept);
}

}  // namespace

int select(int /*nfds*/, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
           const timeval* timeout) {
    if (!internal::Started()) return SOCKET_ERROR;
    std::vector<pollfd> fds;
    if (!Add(fds, readfds, POLLIN) || !Add(fds, writefds, POLLOUT) || !Add(fds, exceptfds, POLLPRI))
        return internal::Fail(WSAEINVAL);
    if (fds.empty()) return internal::Fail(WSAEINVAL);
    int timeoutMs = -1;
    if (timeout != nullptr) {
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return internal::Fail(WSAEINVAL);
        long long ms =
            static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
        timeoutMs = ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
    }
    int r;
    if (timeoutMs == 0) {
        do {
            r = ::poll(fds.data(), fds.size(), 0);
        } while (r < 0 && errno == EINTR);
        if (r < 0) return internal::Fail(internal::FromErrno(errno));
    } else {
        if (internal::RefuseNestedBlocking()) return SOCKET_ERROR;
        r = internal::BlockingWait(fds.data(), fds.size(), timeoutMs);
        if (r < 0) return SOCKET_ERROR;
    }
    for (const pollfd& p : fds)
        if (p.revents & POLLNVAL) return internal::Fail(WSAENOTSOCK);
    if (r == 0) {
        if (readfds) readfds->fd_count = 0;
        if (writefds) writefds->fd_count = 0;
        if (exceptfds) exceptfds->fd_count = 0;
        return 0;
    }
    return Keep(readfds, fds, kReadable, false) + Keep(writefds, fds, kWritable, true) +
           Keep(exceptfds, fds, kExcept, true);
}

}  // namespace ws
