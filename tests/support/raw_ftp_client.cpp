#include "support/raw_ftp_client.h"

#include <cstdio>
#include <utility>

#include "support/socket_headers.h"
#include "support/test_sockets.h"

namespace qnf::test {
namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool Readable(int fd, std::chrono::milliseconds timeout) {
    SocketPoll in{fd, kPollIn};
    return PollSockets(&in, 1, static_cast<int>(timeout.count())) == 1;
}

// A reply ends with a line "ddd " whose code is the first line's (or the first line itself).
bool ReplyComplete(const std::string& text, std::size_t* length) {
    if (text.size() < 4) return false;
    std::string code = text.substr(0, 3);
    bool multiline = text[3] == '-';
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        // For "230-Hi\r\n230 Done\r\n" the line at 0 starts with "230-" and is passed over, the
        // line at 8 starts with "230 ", and the length becomes 18.
        if (!multiline || text.compare(start, 4, code + " ") == 0) {
            *length = end + 1;
            return true;
        }
    }
    return false;
}

}  // namespace

RawFtpClient::RawFtpClient(int port) {
    fd_ = ConnectData(port);
}

RawFtpClient::~RawFtpClient() {
    Close();
}

void RawFtpClient::Close() {
    CloseSocket(fd_);
    fd_ = -1;
}

bool RawFtpClient::Fill(Millis timeout) {
    if (fd_ < 0 || !Readable(fd_, timeout)) return false;
    char chunk[4096];
    long n = ReceiveSome(fd_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::string RawFtpClient::ReadReply(Millis timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t length = 0;
    while (!ReplyComplete(buffer_, &length)) {
        // The time left is worked out anew for each Fill, so a server that trickles bytes cannot
        // stretch the total wait. After a time-out the partial reply stays in buffer_ for the next
        // call.
        auto left = std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !Fill(left)) return "";
    }
    std::string reply = buffer_.substr(0, length);
    buffer_.erase(0, length);
    return reply;
}

std::string RawFtpClient::ReadSome(Millis timeout) {
    if (buffer_.empty() && !Fill(timeout)) return "";
    return std::exchange(buffer_, {});
}

bool RawFtpClient::SendLine(std::string_view line) {
    std::string text(line);
    text += "\r\n";
    return fd_ >= 0 && SendSome(fd_, text.data(), text.size()) == static_cast<long>(text.size());
}

int RawFtpClient::WaitForEnd(Millis timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
        if (fd_ < 0 || left.count() <= 0 || !Readable(fd_, left)) return -1;
        char chunk[4096];
        long n = ReceiveSome(fd_, chunk, sizeof chunk);
        if (n == 0) return 0;
        if (n < 0) return LastSocketError();
    }
}

int PassivePort(std::string_view reply) {
    std::size_t open = reply.find('(');
    if (open == std::string_view::npos) return 0;
    int n[6];
    // sscanf needs a terminating null, which a string_view does not promise.
    std::string text(reply.substr(open + 1));
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) !=
        6) {
        return 0;
    }
    // The port comes high byte first: "(127,0,0,1,195,80)" gives 195 * 256 + 80 = 50000.
    return n[4] * 256 + n[5];
}

int ConnectData(int port) {
    int fd = NewTcpSocket(AF_INET);
    sockaddr_in address = Loopback(port);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        return fd;
    }
    CloseSocket(fd);
    return -1;
}

int ListenData(int* port) {
    int fd = NewTcpSocket(AF_INET);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 1) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length)) {
        CloseSocket(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

int AcceptData(int listen_fd, std::chrono::milliseconds timeout) {
    if (!Readable(listen_fd, timeout)) return -1;
    return AcceptSocket(listen_fd);
}

DataRead ReadAllAndClose(int fd, std::chrono::milliseconds timeout) {
    DataRead result;
    char chunk[65536];
    while (fd >= 0 && Readable(fd, timeout)) {
        long n = ReceiveSome(fd, chunk, sizeof chunk);
        if (n < 0) result.error = LastSocketError();
        if (n <= 0) break;
        result.bytes.append(chunk, static_cast<std::size_t>(n));
    }
    CloseSocket(fd);
    return result;
}

bool WriteAllAndClose(int fd, std::string_view bytes) {
    bool ok = fd >= 0;
    while (ok && !bytes.empty()) {
        long n = SendSome(fd, bytes.data(), bytes.size());
        ok = n > 0;
        if (ok) bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    CloseSocket(fd);
    return ok;
}

}  // namespace qnf::test
