// The few socket calls the test helpers make (fake server, raw client, scripted proxy), the
// same on POSIX and on Winsock. A socket is an int on both: a descriptor, or a Winsock
// SOCKET, whose values are small handle numbers that fit; -1 means none.
#pragma once

#include <cstddef>

namespace qnf::test {

inline constexpr int kNoSocket = -1;

// What a poll entry waits for and what it saw.
inline constexpr short kPollIn = 0x1;
inline constexpr short kPollOut = 0x4;
struct SocketPoll {
    int fd;
    short events;
    short revents = 0;
};
// Waits for any entry; a negative timeout waits for ever. Returns the number of entries
// with events, 0 on time-out, -1 on error. An interrupted wait is resumed.
int PollSockets(SocketPoll* entries, int count, int timeout_ms);

// A TCP socket of `family` (AF_INET or AF_INET6), not inherited by child processes.
int NewTcpSocket(int family, bool nonblocking = false);
int AcceptSocket(int listen_fd);
void CloseSocket(int fd);
void SetBlocking(int fd, bool blocking);
void SetNoDelay(int fd);
// The next close resets the connection instead of ending it.
void SetAbortiveClose(int fd);
// Both directions shut down: a thread blocked in accept or recv on it returns.
void ShutdownSocket(int fd);
// The pending error of a socket whose connect ended (SO_ERROR).
int PendingError(int fd);

// The TCP options the library sets on its connections, under each system's own numbers.
enum class TcpOption { kKeepAlive, kKeepIdleSeconds, kKeepIntervalSeconds, kNoDelay };
// The option's value on `fd` (a flag reads 0 or 1); -1 when the system does not tell.
int GetTcpOption(int fd, TcpOption option);

// recv and send; an interrupted call is resumed, and a peer that went away never raises a
// signal. `nonblocking` makes one send return at once when the socket is full.
long ReceiveSome(int fd, void* buffer, std::size_t size);
long SendSome(int fd, const void* bytes, std::size_t size, bool nonblocking = false);
// The last socket call's error (errno, or WSAGetLastError()); whether it means "try later",
// or that a connect is under way.
int LastSocketError();
bool WouldBlock(int error);
bool ConnectInProgress(int error);
// "Address not available" for bind.
bool AddressNotAvailable(int error);
// The error a reset connection reports: ECONNRESET, or WSAECONNRESET.
int ConnectionResetError();

// A socket that polls readable once Wake() was called, for ending every wait of a test
// helper at once.
class Waker {
  public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    int fd() const { return fd_; }
    void Wake();

  private:
    int fd_ = kNoSocket;
};

}  // namespace qnf::test
