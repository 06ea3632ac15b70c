/*
 * Builds, inspects and prints socket addresses, and asks a socket for either of its ends. A length
 * of 0 means there is no address; otherwise the family picks the IPv4 or IPv6 view of the union.
 * Callers give and get ports in host order, while the record holds them in network order.
 */
#include "net/socket_address.h"

#include "net/sockets.h"

namespace qnf {

SocketAddress SocketAddress::FromIpv4(std::uint32_t address, std::uint16_t port) {
    SocketAddress a;
    a.v4.sin_family = ws::AF_INET;
    // Stored as given, so the caller passes it in network byte order, unlike the port.
    a.v4.sin_addr.s_addr = address;
    a.v4.sin_port = net::htons(port);
    a.length = sizeof a.v4;
    return a;
}

std::uint16_t SocketAddress::port() const {
    if (length == 0) return 0;
    return net::ntohs(IsIpv6() ? v6.sin6_port : v4.sin_port);
}

void SocketAddress::SetPort(std::uint16_t port) {
    if (IsIpv6())
        v6.sin6_port = net::htons(port);
    else
        v4.sin_port = net::htons(port);
}

std::string SocketAddress::Text() const {
    char text[64];
    const void* address =
        IsIpv6() ? static_cast<const void*>(&v6.sin6_addr) : static_cast<const void*>(&v4.sin_addr);
    if (length == 0 || net::inet_ntop(family(), address, text, sizeof text) == nullptr) return "";
    return text;
}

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
