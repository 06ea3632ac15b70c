#include "net/connect_within.h"

#include "frame/errors.h"
#include "net/sockets.h"
#include "net/wait.h"

namespace qnf {

int ConnectWithin(FtpClient& client, SOCKET s, const sockaddr_in& address) {
    SocketAddress any;
    any.v4 = address;
    any.length = sizeof address;
    return ConnectWithin(client, s, any);
}

int ConnectWithin(FtpClient& client, SOCKET s, const SocketAddress& address) {
    unsigned long nonBlocking = 1;
    net::ioctlsocket(s, ws::FIONBIO, &nonBlocking);
    net::SendAtOnce(s);
    if (net::connect(s, &address.any, address.length) == 0) return 1;
    if (net::WSAGetLastError() != ws::WSAEWOULDBLOCK) return FailZero(ERROR_FTP_CONNECT);
    if (WaitForSocket(client, s, WaitDirection::kConnect, kConnectWait) != WaitResult::kReady)
        return 0;
    // A refused connection shows as writable or as an exception: its pending
    // error tells.
    int pending = 0;
    int length = sizeof pending;
    if (net::getsockopt(s, ws::SOL_SOCKET, ws::SO_ERROR, reinterpret_cast<char*>(&pending),
                        &length) != 0 ||
        pending != 0)
        return FailZero(ERROR_FTP_CONNECT);
    return 1;
}

}  // namespace qnf
