// An IPv4 or IPv6 socket address as the socket layer takes it, with its
// length, and the few things the library asks of one. The client record
// keeps the server's (or the proxy's) address as one of these.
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
    // The same host: the same family and the same address, ports aside (and,
    // for IPv6, the same scope). False when either has no address.
    bool SameHost(const SocketAddress& other) const;
    // The numeric address without the port ("127.0.0.1", "::1"); empty on failure.
    std::string Text() const;
};

}  // namespace qnf
