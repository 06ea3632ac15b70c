// The address a socket is connected to, or bound to, as the socket calls
// (and their trace) report it.
#pragma once

#include "frame/socket_address.h"
#include "platform/winsock.h"

namespace qnf {

// Length 0 on failure.
SocketAddress PeerAddress(ws::SOCKET s);
SocketAddress LocalAddress(ws::SOCKET s);

}  // namespace qnf
