#include "control/control_io.h"

#include <cstring>

#include "frame/errors.h"
#include "frame/handles.h"
#include "net/sockets.h"
#include "net/wait.h"
#include "security/security.h"

namespace qnf {
namespace {

// The bytes a socket takes at once (0 when it would block), or -1.
int SendWithoutWaiting(SOCKET s, const char* data, int length) {
    unsigned long mode = 1;
    net::ioctlsocket(s, ws::FIONBIO, &mode);
    int sent = net::send(s, data, length, 0);
    bool wouldBlock = sent < 0 && net::WSAGetLastError() == ws::WSAEWOULDBLOCK;
    mode = 0;
    net::ioctlsocket(s, ws::FIONBIO, &mode);
    if (wouldBlock) return 0;
    return sent;
}

}  // namespace

int SendControlLine(HCLIENT hClient, const char* line, int length) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    if (client->options & FTP_OPTION_SECURE) {
        int taken = SecureSend(hClient, line, length, kControlChannel);
        if (taken < 0) return 0;
        return taken == length ? 1 : Fail(ERROR_FTP_WRITE);
    }
    // A command line nearly always fits in the socket at once: try that
    // first, and wait (bounded by the time-out) only for what did not fit.
    int sent = SendWithoutWaiting(client->controlSocket, line, length);
    if (sent == length) return 1;
    if (sent < 0) return Fail(ERROR_FTP_WRITE);
    if (!WaitForSocket(hClient, client->controlSocket, WaitDirection::kWrite, kCommandSendWait))
        return 0;
    client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    if (net::send(client->controlSocket, line + sent, length - sent, 0) != length - sent)
        return Fail(ERROR_FTP_WRITE);
    return 1;
}

int ReceiveControlBytes(HCLIENT hClient, char* buffer, int size) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    if (client->options & FTP_OPTION_SECURE) {
        // Served from the decrypted record up to the LF; the rest stays there.
        int n = SecureRecvLine(hClient, buffer, size, kControlChannel);
        return n == 0 ? Fail(ERROR_FTP_CLOSED) : n;
    }
    if (!WaitForSocket(hClient, client->controlSocket, WaitDirection::kRead, kReplyReadWait))
        return -1;
    client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    // Look at what has arrived, then take exactly up to the first LF: a
    // handful of calls a reply instead of two a byte.
    int peeked = net::recv(client->controlSocket, buffer, size, ws::MSG_PEEK);
    if (peeked == 0) return Fail(ERROR_FTP_CLOSED);
    if (peeked < 0) return Fail(ERROR_FTP_READ) - 1;
    const void* lf = std::memchr(buffer, '\n', static_cast<std::size_t>(peeked));
    int wanted = lf ? static_cast<int>(static_cast<const char*>(lf) - buffer) + 1 : peeked;
    int taken = net::recv(client->controlSocket, buffer, wanted, 0);
    if (taken == 0) return Fail(ERROR_FTP_CLOSED);
    if (taken < 0) return Fail(ERROR_FTP_READ) - 1;
    return taken;
}

}  // namespace qnf
