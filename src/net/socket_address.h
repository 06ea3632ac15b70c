// An IPv4 or IPv6 socket address as the socket layer takes it, with its
// length, and the few things the library asks of one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/winsock.h"

namespace qnf {

struct SocketAddress {
    union {
        sockaddr any;
        sockaddr_in v4;
        sockaddr_in6 v6;
    };
    int length = 0;  // 0: no address

    SocketAddress() : v6{} {}
    static SocketAddress FromIpv4(std::uint32_t address, std::uint16_t port);

    int family() const { return length == 0 ? 0 : any.sa_family; }
    bool IsIpv6() const { return family() == ws::AF_INET6; }
    std::uint16_t port() const;
    void SetPort(std::uint16_t port);
    // The numeric address without the port ("127.0.0.1", "::1"); empty on failure.
    std::string Text() const;
};

// The address a socket is connected to, or bound to; length 0 on failure.
SocketAddress PeerAddress(ws::SOCKET s);
SocketAddress LocalAddress(ws::SOCKET s);

}  // namespace qnf
