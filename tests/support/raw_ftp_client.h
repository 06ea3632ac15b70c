// A minimal blocking FTP client on a raw socket, for testing the test servers themselves
// (the fake server and the real-server harness) without the library under test.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace qnf::test {

class RawFtpClient {
  public:
    using Millis = std::chrono::milliseconds;
    static constexpr Millis kTimeout{5000};

    explicit RawFtpClient(int port);  // 127.0.0.1:port
    ~RawFtpClient();
    RawFtpClient(const RawFtpClient&) = delete;
    RawFtpClient& operator=(const RawFtpClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // One whole reply (every line, CRLFs kept); "" on time-out or end of stream.
    std::string ReadReply(Millis timeout = kTimeout);
    // Whatever arrives in one recv (after buffered bytes, if any); "" on time-out or end.
    std::string ReadSome(Millis timeout = kTimeout);
    bool SendLine(std::string_view line);  // adds CRLF
    std::string Command(std::string_view line) {
        return SendLine(line) ? ReadReply() : std::string();
    }
    // How the server ended the connection: 0 for an orderly close, the errno of a reset,
    // -1 if it did not end within the time-out. Discards what arrives meanwhile.
    int WaitForEnd(Millis timeout = kTimeout);
    void Close();

  private:
    bool Fill(Millis timeout);

    int fd_ = -1;
    std::string buffer_;
};

// The port of a 227 reply's "(h1,h2,h3,h4,p1,p2)", or 0.
int PassivePort(std::string_view reply);
// Connects to 127.0.0.1:port; -1 on failure.
int ConnectData(int port);
// A listening socket on 127.0.0.1 for PORT; its port in *port.
int ListenData(int* port);
int AcceptData(int listen_fd, std::chrono::milliseconds timeout);

struct DataRead {
    std::string bytes;
    int error = 0;  // errno if the stream ended in an error (a reset), else 0
};
// Reads until end of stream, an error or the time-out; closes `fd`.
DataRead ReadAllAndClose(int fd, std::chrono::milliseconds timeout = RawFtpClient::kTimeout);
bool WriteAllAndClose(int fd, std::string_view bytes);

}  // namespace qnf::test
