#include "frame/socket_address.h"

#include <cstring>

#include "frame/socket_library.h"

namespace qnf {
namespace {

// Ports are kept in network byte order: the high byte first.
std::uint16_t FromNetwork(std::uint16_t stored) {
    const auto* b = reinterpret_cast<const unsigned char*>(&stored);
    return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

std::uint16_t ToNetwork(std::uint16_t port) {
    std::uint16_t stored;
    auto* b = reinterpret_cast<unsigned char*>(&stored);
    b[0] = static_cast<unsigned char>(port >> 8);
    b[1] = static_cast<unsigned char>(port & 0xFF);
    return stored;
}

}  // namespace

SocketAddress SocketAddress::FromIpv4(std::uint32_t address, std::uint16_t port) {
    SocketAddress a;
    a.v4.sin_family = ws::AF_INET;
    a.v4.sin_addr.s_addr = address;
    a.v4.sin_port = ToNetwork(port);
    a.length = sizeof a.v4;
    return a;
}

std::uint16_t SocketAddress::port() const {
    if (length == 0) return 0;
    return FromNetwork(IsIpv6() ? v6.sin6_port : v4.sin_port);
}

void SocketAddress::SetPort(std::uint16_t port) {
    if (IsIpv6())
        v6.sin6_port = ToNetwork(port);
    else
        v4.sin_port = ToNetwork(port);
}

bool SocketAddress::SameHost(const SocketAddress& other) const {
    if (length == 0 || other.length == 0 || family() != other.family()) return false;
    if (IsIpv6())
        return std::memcmp(&v6.sin6_addr, &other.v6.sin6_addr, sizeof v6.sin6_addr) == 0 &&
               v6.sin6_scope_id == other.v6.sin6_scope_id;
    if (family() != ws::AF_INET) return false;
    return v4.sin_addr.s_addr == other.v4.sin_addr.s_addr;
}

std::string SocketAddress::Text() const {
    const auto ntop = SocketEntries().inet_ntop;
    char text[64];
    const void* address =
        IsIpv6() ? static_cast<const void*>(&v6.sin6_addr) : static_cast<const void*>(&v4.sin_addr);
    if (length == 0 || ntop == nullptr || ntop(family(), address, text, sizeof text) == nullptr)
        return "";
    return text;
}

}  // namespace qnf
