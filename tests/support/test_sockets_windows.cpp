#include <cstdint>

#include "support/socket_headers.h"
#include "support/test_sockets.h"

namespace qnf::test {
namespace {

// Winsock is started once for the helpers, whatever the library under test does with its
// own start-ups and clean-ups.
void StartWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

SOCKET Native(int fd) {
    return static_cast<SOCKET>(static_cast<std::uintptr_t>(fd));
}

int FromNative(SOCKET s) {
    return s == INVALID_SOCKET ? kNoSocket : static_cast<int>(s);
}

int MakeUnheritable(SOCKET s) {
    if (s != INVALID_SOCKET)
        SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return FromNative(s);
}

}  // namespace

int PollSockets(SocketPoll* entries, int count, int timeout_ms) {
    WSAPOLLFD fds[8];
    if (count > 8) return -1;
    for (int i = 0; i < count; ++i) {
        short events = 0;
        if (entries[i].events & kPollIn) events |= POLLRDNORM;
        if (entries[i].events & kPollOut) events |= POLLWRNORM;
        fds[i] = {Native(entries[i].fd), events, 0};
    }
    int n = WSAPoll(fds, static_cast<ULONG>(count), timeout_ms);
    for (int i = 0; i < count; ++i) {
        short seen = 0;
        if (fds[i].revents & (POLLRDNORM | POLLHUP | POLLERR)) seen |= kPollIn;
        if (fds[i].revents & (POLLWRNORM | POLLHUP | POLLERR)) seen |= kPollOut;
        if (fds[i].revents != 0 && seen == 0) seen = entries[i].events;
        entries[i].revents = n > 0 ? seen : 0;
    }
    return n == SOCKET_ERROR ? -1 : n;
}

int NewTcpSocket(int family, bool nonblocking) {
    StartWinsock();
    int fd = MakeUnheritable(socket(family, SOCK_STREAM, IPPROTO_TCP));
    if (fd != kNoSocket && nonblocking) SetBlocking(fd, false);
    return fd;
}

int AcceptSocket(int listen_fd) {
    return MakeUnheritable(accept(Native(listen_fd), nullptr, nullptr));
}

void CloseSocket(int fd) {
    if (fd != kNoSocket) closesocket(Native(fd));
}

void SetBlocking(int fd, bool blocking) {
    u_long nonblocking = blocking ? 0 : 1;
    ioctlsocket(Native(fd), FIONBIO, &nonblocking);
}

void SetNoDelay(int fd) {
    BOOL one = TRUE;
    setsockopt(Native(fd), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
               sizeof one);
}

void SetAbortiveClose(int fd) {
    linger abortive{1, 0};
    setsockopt(Native(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
               sizeof abortive);
}

void ShutdownSocket(int fd) {
    shutdown(Native(fd), SD_BOTH);
}

int PendingError(int fd) {
    int error = 0;
    int length = sizeof error;
    if (getsockopt(Native(fd), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) !=
        0) {
        return WSAGetLastError();
    }
    return error;
}

int GetTcpOption(int fd, TcpOption option) {
    // The keepalive times by the numbers of later Winsock versions, which not every system
    // header names.
    constexpr int kKeepIdle = 3, kKeepInterval = 17;
    int level = IPPROTO_TCP, name = TCP_NODELAY;
    switch (option) {
        case TcpOption::kKeepAlive:
            level = SOL_SOCKET;
            name = SO_KEEPALIVE;
            break;
        case TcpOption::kKeepIdleSeconds:
            name = kKeepIdle;
            break;
        case TcpOption::kKeepIntervalSeconds:
            name = kKeepInterval;
            break;
        case TcpOption::kNoDelay:
            break;
    }
    // A flag may come back as one byte: the rest stays zero.
    int value = 0;
    int length = sizeof value;
    if (getsockopt(Native(fd), level, name, reinterpret_cast<char*>(&value), &length) != 0)
        return -1;
    return option == TcpOption::kKeepAlive || option == TcpOption::kNoDelay ? value != 0 : value;
}

long ReceiveSome(int fd, void* buffer, std::size_t size) {
    int n = recv(Native(fd), static_cast<char*>(buffer), static_cast<int>(size), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

long SendSome(int fd, const void* bytes, std::size_t size, bool nonblocking) {
    // Winsock has no per-call "don't wait": the socket is switched for the one call. Winsock
    // raises no signal for a peer that went away.
    if (nonblocking) SetBlocking(fd, false);
    int n = send(Native(fd), static_cast<const char*>(bytes), static_cast<int>(size), 0);
    int error = WSAGetLastError();
    if (nonblocking) SetBlocking(fd, true);
    WSASetLastError(error);
    return n == SOCKET_ERROR ? -1 : n;
}

int LastSocketError() {
    return WSAGetLastError();
}

bool WouldBlock(int error) {
    return error == WSAEWOULDBLOCK;
}

bool ConnectInProgress(int error) {
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS;
}

bool AddressNotAvailable(int error) {
    return error == WSAEADDRNOTAVAIL;
}

int ConnectionResetError() {
    return WSAECONNRESET;
}

// A UDP socket connected to itself: one datagram makes it readable, and nobody reads it.
Waker::Waker() {
    StartWinsock();
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) ||
        connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address)) {
        if (s != INVALID_SOCKET) closesocket(s);
        return;
    }
    fd_ = MakeUnheritable(s);
}

Waker::~Waker() {
    CloseSocket(fd_);
}

void Waker::Wake() {
    char one = 1;
    send(Native(fd_), &one, 1, 0);
}

}  // namespace qnf::test
