#include "net/socket_address.h"

#include "net/sockets.h"

namespace qnf {
namespace {

SocketAddress Named(ws::SOCKET s, int (*name)(ws::SOCKET, sockaddr*, int*)) {
    SocketAddress a;
    // Room for the larger IPv6 form; the call puts the real length in its place.
    int length = sizeof a.v6;
    if (name(s, &a.any, &length) != 0) return SocketAddress();
    a.length = length;
    return a;
}

}  // namespace

SocketAddress PeerAddress(ws::SOCKET s) {
    return Named(s, &net::getpeername);
}

SocketAddress LocalAddress(ws::SOCKET s) {
    return Named(s, &net::getsockname);
}

}  // namespace qnf
