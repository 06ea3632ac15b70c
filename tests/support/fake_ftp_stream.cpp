#include "support/fake_ftp_stream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "support/socket_headers.h"
#include "support/test_sockets.h"

namespace qnf::test {
namespace {

// Room for either family, with the length the socket calls take.
struct LoopbackAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    LoopbackAddress(int port, Loopback family) {
        if (family == Loopback::kIpv6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
            a->sin6_family = AF_INET6;
            a->sin6_port = htons(static_cast<uint16_t>(port));
            a->sin6_addr = in6addr_loopback;
            length = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&storage);
            a->sin_family = AF_INET;
            a->sin_port = htons(static_cast<uint16_t>(port));
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *a;
        }
    }
    sockaddr* get() { return reinterpret_cast<sockaddr*>(&storage); }
    int port() const {
        return ntohs(storage.ss_family == AF_INET6
                         ? reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port
                         : reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
    }
};

int FamilyOf(Loopback family) {
    return family == Loopback::kIpv6 ? AF_INET6 : AF_INET;
}

// Any negative time becomes -1, poll's endless wait; 50 ms stays 50.
int PollTimeout(Millis timeout) {
    return timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
}

}  // namespace

WaitResult WaitForReadable(int fd, int wake_fd, Millis timeout) {
    SocketPoll fds[2] = {{fd, kPollIn}, {wake_fd, kPollIn}};
    int n = PollSockets(fds, wake_fd >= 0 ? 2 : 1, PollTimeout(timeout));
    if (n < 0) return WaitResult::kStopped;
    if (n == 0) return WaitResult::kTimeout;
    if (wake_fd >= 0 && fds[1].revents != 0) return WaitResult::kStopped;
    return WaitResult::kReady;
}

SocketStream::~SocketStream() {
    Close();
}

WaitResult SocketStream::WaitReadable(Millis timeout) {
    if (fd_ < 0) return WaitResult::kReady;  // Read reports the closed stream
    return WaitForReadable(fd_, wake_fd_, timeout);
}

long SocketStream::Read(void* buffer, std::size_t size) {
    if (fd_ < 0) return -1;
    return ReceiveSome(fd_, buffer, size);
}

bool SocketStream::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        if (fd_ < 0) return false;
        // Without waiting: a client that stopped reading must not keep the test from ending.
        long n = SendSome(fd_, bytes.data(), bytes.size(), /*nonblocking=*/true);
        if (n < 0 && WouldBlock(LastSocketError())) {
            SocketPoll fds[2] = {{fd_, kPollOut}, {wake_fd_, kPollIn}};
            if (PollSockets(fds, 2, -1) < 0) return false;
            if (fds[1].revents != 0) return false;
            continue;
        }
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void SocketStream::Close() {
    CloseSocket(fd_);
    fd_ = -1;
}

void SocketStream::Reset() {
    if (fd_ < 0) return;
    SetAbortiveClose(fd_);
    Close();
}

const char* LoopbackHost(Loopback family) {
    return family == Loopback::kIpv6 ? "::1" : "127.0.0.1";
}

namespace {

// Puts the numeric address `text` of `family` in place of the loopback one; false when it is
// none.
bool SetHost(LoopbackAddress* address, Loopback family, const char* text) {
    void* where =
        family == Loopback::kIpv6
            ? static_cast<void*>(&reinterpret_cast<sockaddr_in6*>(address->get())->sin6_addr)
            : static_cast<void*>(&reinterpret_cast<sockaddr_in*>(address->get())->sin_addr);
    return inet_pton(FamilyOf(family), text, where) == 1;
}

// Whether a socket can be bound to `text` (a numeric address of `family`).
bool CanBind(Loopback family, const char* text, int* error) {
    LoopbackAddress address(0, family);
    SetHost(&address, family, text);
    int fd = NewTcpSocket(FamilyOf(family));
    bool bound = fd >= 0 && bind(fd, address.get(), address.length) == 0;
    *error = bound ? 0 : LastSocketError();
    CloseSocket(fd);
    return bound;
}

}  // namespace

std::string SecondLoopbackAddress(Loopback family, std::string* why) {
    const char* text = family == Loopback::kIpv6 ? "::2" : "127.0.0.2";
    int error = 0;
    if (CanBind(family, text, &error)) return text;
#ifdef _WIN32
    *why = std::string("no local address ") + text + " (" + std::system_category().message(error) +
           ")";
#else
    // All of 127.0.0.0/8 is local already; ::2 has to be added.
    if (family == Loopback::kIpv6 && AddressNotAvailable(error) && geteuid() == 0) {
        (void)!std::system("ip -6 addr add ::2/128 dev lo nodad >/dev/null 2>&1");
        if (CanBind(family, text, &error)) return text;
    }
    *why = std::string("no local address ") + text + " (" + std::strerror(error) + ")" +
           (family == Loopback::kIpv6 && geteuid() != 0 ? "; as root: ip -6 addr add ::2/128 dev lo"
                                                        : "");
#endif
    return "";
}

int ListenOnLoopback(int backlog, int* port, Loopback family) {
    int fd = NewTcpSocket(FamilyOf(family));
    if (fd < 0) return -1;
    LoopbackAddress address(0, family);
    socklen_t length = address.length;
    if (bind(fd, address.get(), address.length) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, address.get(), &length) != 0) {
        CloseSocket(fd);
        return -1;
    }
    *port = address.port();
    return fd;
}

int ConnectFrom(Loopback family, const std::string& from, const std::string& to, int port) {
    LoopbackAddress local(0, family), remote(port, family);
    if (!SetHost(&local, family, from.c_str()) || !SetHost(&remote, family, to.c_str()))
        return kNoSocket;
    int fd = NewTcpSocket(FamilyOf(family));
    if (fd < 0) return kNoSocket;
    if (bind(fd, local.get(), local.length) != 0 || connect(fd, remote.get(), remote.length) != 0) {
        CloseSocket(fd);
        return kNoSocket;
    }
    return fd;
}

std::unique_ptr<SocketStream> AcceptWithin(int listen_fd, int wake_fd, Millis timeout) {
    if (WaitForReadable(listen_fd, wake_fd, timeout) != WaitResult::kReady) return nullptr;
    int fd = AcceptSocket(listen_fd);
    if (fd < 0) return nullptr;
    // Replies split on purpose are sent with pauses; without pauses, whole writes should
    // leave at once rather than wait for an acknowledgement.
    SetNoDelay(fd);
    return std::make_unique<SocketStream>(fd, wake_fd);
}

std::unique_ptr<SocketStream> ConnectToLoopback(int port, int wake_fd, Millis timeout,
                                                Loopback family) {
    int fd = NewTcpSocket(FamilyOf(family), /*nonblocking=*/true);
    if (fd < 0) return nullptr;
    LoopbackAddress address(port, family);
    int rc = connect(fd, address.get(), address.length);
    if (rc != 0 && ConnectInProgress(LastSocketError())) {
        SocketPoll out{fd, kPollOut};
        if (PollSockets(&out, 1, PollTimeout(timeout)) == 1 && PendingError(fd) == 0) rc = 0;
    }
    if (rc != 0) {
        CloseSocket(fd);
        return nullptr;
    }
    SetBlocking(fd, true);
    SetNoDelay(fd);
    return std::make_unique<SocketStream>(fd, wake_fd);
}

}  // namespace qnf::test
