// Byte streams under the fake FTP server's control and data connections, and the loopback
// socket helpers they are made from. A TLS stream can later wrap a SocketStream behind the
// same interface, so the server's logic never asks whether a connection is secured.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qnf::test {

using Millis = std::chrono::milliseconds;

// What a blocking wait saw.
enum class WaitResult { kReady, kTimeout, kStopped };

class Stream {
  public:
    virtual ~Stream() = default;
    // Waits until Read would not block; a negative timeout waits for ever. Every blocking
    // call of a stream ends early (kStopped, or failure) once the test ends.
    virtual WaitResult WaitReadable(Millis timeout) = 0;
    // Returns bytes read, 0 at end of stream, -1 on error.
    virtual long Read(void* buffer, std::size_t size) = 0;
    // Writes everything or fails (peer gone).
    virtual bool Write(std::string_view bytes) = 0;
    // Orderly close (FIN).
    virtual void Close() = 0;
    // Abortive close: the peer sees a reset.
    virtual void Reset() = 0;
};

// Owns a connected TCP socket. `wake_fd` becomes readable when the test ends.
class SocketStream : public Stream {
  public:
    SocketStream(int fd, int wake_fd) : fd_(fd), wake_fd_(wake_fd) {}
    ~SocketStream() override;
    SocketStream(const SocketStream&) = delete;
    SocketStream& operator=(const SocketStream&) = delete;

    WaitResult WaitReadable(Millis timeout) override;
    long Read(void* buffer, std::size_t size) override;
    bool Write(std::string_view bytes) override;
    void Close() override;
    void Reset() override;
    int fd() const { return fd_; }

  private:
    int fd_;
    int wake_fd_;
};

// Waits until `fd` is readable or `wake_fd` is; negative timeout: for ever.
WaitResult WaitForReadable(int fd, int wake_fd, Millis timeout);

// The loopback address a fake server and its data connections use: 127.0.0.1 or ::1.
enum class Loopback { kIpv4, kIpv6 };
const char* LoopbackHost(Loopback family);

// A second local address for a peer that is not the server: 127.0.0.2, or ::2, which is added
// to lo when it is missing (that needs root; done once, and a second time does nothing).
// Empty when it cannot be had, with the reason in *why.
std::string SecondLoopbackAddress(Loopback family, std::string* why);

// A listening socket on the loopback address with a kernel-chosen port; -1 on failure.
int ListenOnLoopback(int backlog, int* port, Loopback family = Loopback::kIpv4);
// A blocking connection from the local address `from` to `to`:`port` (numeric addresses of
// `family`); -1 when it cannot be made.
int ConnectFrom(Loopback family, const std::string& from, const std::string& to, int port);
// Accepts one connection within `timeout`; nullptr on time-out, stop or error.
std::unique_ptr<SocketStream> AcceptWithin(int listen_fd, int wake_fd, Millis timeout);
// Connects to the loopback address's `port` only; nullptr on failure.
std::unique_ptr<SocketStream> ConnectToLoopback(int port, int wake_fd, Millis timeout,
                                                Loopback family = Loopback::kIpv4);

}  // namespace qnf::test
