#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "support/socket_headers.h"
#include "support/test_sockets.h"

namespace qnf::test {

int PollSockets(SocketPoll* entries, int count, int timeout_ms) {
    pollfd fds[8];
    if (count > 8) return -1;
    for (int i = 0; i < count; ++i) {
        short events = 0;
        if (entries[i].events & kPollIn) events |= POLLIN;
        if (entries[i].events & kPollOut) events |= POLLOUT;
        fds[i] = {entries[i].fd, events, 0};
    }
    int n;
    do {
        n = poll(fds, static_cast<nfds_t>(count), timeout_ms);
    } while (n < 0 && errno == EINTR);
    for (int i = 0; i < count; ++i) {
        short seen = 0;
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) seen |= kPollIn;
        if (fds[i].revents & (POLLOUT | POLLHUP | POLLERR)) seen |= kPollOut;
        // Whatever was seen counts, as poll() reports errors and hang-ups unasked.
        if (fds[i].revents != 0 && seen == 0) seen = entries[i].events;
        entries[i].revents = n > 0 ? seen : 0;
    }
    return n;
}

int NewTcpSocket(int family, bool nonblocking) {
    return socket(family, SOCK_STREAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0);
}

int AcceptSocket(int listen_fd) {
    return accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
}

void CloseSocket(int fd) {
    if (fd >= 0) close(fd);
}

void SetBlocking(int fd, bool blocking) {
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

void SetNoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void SetAbortiveClose(int fd) {
    linger abortive{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

void ShutdownSocket(int fd) {
    shutdown(fd, SHUT_RDWR);
}

int PendingError(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

int GetTcpOption(int fd, TcpOption option) {
    int level = IPPROTO_TCP, name = TCP_NODELAY;
    switch (option) {
        case TcpOption::kKeepAlive:
            level = SOL_SOCKET;
            name = SO_KEEPALIVE;
            break;
        case TcpOption::kKeepIdleSeconds:
            name = TCP_KEEPIDLE;
            break;
        case TcpOption::kKeepIntervalSeconds:
            name = TCP_KEEPINTVL;
            break;
        case TcpOption::kNoDelay:
            break;
    }
    int value = 0;
    socklen_t length = sizeof value;
    if (getsockopt(fd, level, name, &value, &length) != 0) return -1;
    return option == TcpOption::kKeepAlive || option == TcpOption::kNoDelay ? value != 0 : value;
}

long ReceiveSome(int fd, void* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = recv(fd, buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

long SendSome(int fd, const void* bytes, std::size_t size, bool nonblocking) {
    // MSG_NOSIGNAL: a client that hung up must not kill the test program with SIGPIPE.
    int flags = MSG_NOSIGNAL | (nonblocking ? MSG_DONTWAIT : 0);
    for (;;) {
        ssize_t n = send(fd, bytes, size, flags);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

int LastSocketError() {
    return errno;
}

bool WouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

bool ConnectInProgress(int error) {
    return error == EINPROGRESS;
}

bool AddressNotAvailable(int error) {
    return error == EADDRNOTAVAIL;
}

int ConnectionResetError() {
    return ECONNRESET;
}

Waker::Waker() {
    fd_ = eventfd(0, EFD_CLOEXEC);
}

Waker::~Waker() {
    if (fd_ >= 0) close(fd_);
}

void Waker::Wake() {
    std::uint64_t one = 1;
    (void)!write(fd_, &one, sizeof one);
}

}  // namespace qnf::test
