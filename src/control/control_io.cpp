#include "control/control_io.h"

#include <cstring>

#include "frame/errors.h"
#include "frame/handles.h"
#include "net/sockets.h"
#include "net/wait.h"
#include "security/security.h"

namespace qnf {

int SendControlLine(HCLIENT hClient, const char* line, int length) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    if (client->options & FTP_OPTION_SECURE) {
        int taken = SecureSend(hClient, line, length, kControlChannel);
        if (taken < 0) return 0;
        return taken == length ? 1 : Fail(ERROR_FTP_WRITE);
    }
    if (!WaitForSocket(hClient, client->controlSocket, WaitDirection::kWrite, kCommandSendWait))
        return 0;
    client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    if (net::send(client->controlSocket, line, length, 0) != length) return Fail(ERROR_FTP_WRITE);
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
