/*
 * Makes a socket non-blocking for one send, then blocking again.
 */
#include "net/nonblocking_send.h"

#include "net/sockets.h"

namespace qnf {

int SendWithoutWaiting(SOCKET s, const char* data, int length) {
    unsigned long mode = 1;
    net::ioctlsocket(s, ws::FIONBIO, &mode);
    int sent = net::send(s, data, length, 0);
    // The error is read before the next socket call can replace it.
    bool wouldBlock = sent < 0 && net::WSAGetLastError() == ws::WSAEWOULDBLOCK;
    mode = 0;
    net::ioctlsocket(s, ws::FIONBIO, &mode);
    if (wouldBlock) return 0;
    return sent;
}

}  // namespace qnf
