// A connect bounded by the client's time-out.
#pragma once

#include "frame/client.h"
#include "net/socket_address.h"
#include "platform/winsock.h"
#include "qnfcli32.h"

namespace qnf {

// Connects a non-blocking socket, waiting for it at most the client's
// time-out (60 s when 0). 1, or 0 with ERROR_FTP_CONNECT (or ERROR_FTP_HANDLE
// when the client was released meanwhile). Small writes on the socket leave
// at once (SendAtOnce).
int ConnectWithin(FtpClient& client, SOCKET s, const sockaddr_in& address);
int ConnectWithin(FtpClient& client, SOCKET s, const SocketAddress& address);

}  // namespace qnf
