#include "net/plain_channel.h"

#include "frame/deadline.h"
#include "frame/errors.h"
#include "net/channel.h"
#include "net/nonblocking_send.h"
#include "net/sockets.h"
#include "net/wait.h"

namespace qnf {
namespace {

int SendCommandBytes(FtpClient& client, SOCKET s, const char* line, int length) {
    // A command line nearly always fits in the socket at once: try that
    // first, and wait (bounded by the time-out) only for what did not fit.
    int sent = SendWithoutWaiting(s, line, length);
    if (sent == length) return length;
    if (sent < 0) return FailFtpError(ERROR_FTP_WRITE);
    if (WaitForSocket(client, s, WaitDirection::kWrite, kCommandSendWait) != WaitResult::kReady)
        return -1;
    if (net::send(s, line + sent, length - sent, 0) != length - sent)
        return FailFtpError(ERROR_FTP_WRITE);
    return length;
}

}  // namespace

int PlainReceive(FtpClient& client, int channel, char* buffer, int size) {
    SOCKET s = ChannelSocket(&client, channel);
    if (channel == kControlChannel &&
        WaitForSocket(client, s, WaitDirection::kRead, kReplyReadWait) != WaitResult::kReady)
        return -1;
    int n = net::recv(s, buffer, size, 0);
    if (n >= 0) return n;
    if (channel == kDataChannel && net::WSAGetLastError() == ws::WSAEWOULDBLOCK)
        return kChannelWouldBlock;
    return FailFtpError(ERROR_FTP_READ);
}

int PlainSendAll(FtpClient& client, int channel, const char* data, int size) {
    if (channel == kControlChannel) return PlainSend(client, channel, data, size);
    // The data socket does not block: what it does not take now is tried
    // again after a short pause, until the time-out.
    const Deadline deadline = Deadline::FromTimeout(client.timeout, ZeroMeans::kDefaultTimeout);
    int sent = 0;
    while (sent < size) {
        int n = PlainSend(client, channel, data + sent, size - sent);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n != kChannelWouldBlock) return -1;
        if (deadline.Expired()) return FailFtpError(ERROR_FTP_TIMEOUT);
        PauseUntilWritable(ChannelSocket(&client, channel));
    }
    return sent;
}

int PlainSend(FtpClient& client, int channel, const char* data, int size) {
    SOCKET s = ChannelSocket(&client, channel);
    if (channel == kControlChannel) return SendCommandBytes(client, s, data, size);
    int n = net::send(s, data, size, 0);
    if (n >= 0) return n;
    int error = net::WSAGetLastError();
    if (error == ws::WSAEWOULDBLOCK || error == ws::WSAEINTR) return kChannelWouldBlock;
    return FailFtpError(ERROR_FTP_WRITE);
}

}  // namespace qnf
