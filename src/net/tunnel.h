// The exchange with a network proxy on a socket already connected to it,
// after which the socket carries the connection to the target: SOCKS5
// (RFC 1928, user and password by RFC 1929) and HTTP CONNECT (Basic
// authentication). Every wait is bounded by the client's time-out, counted
// from the start of the exchange.
#pragma once

#include <cstdint>

#include "net/reach.h"

namespace qnf {

// The proxy connects the socket on to `host` (a numeric address or a name)
// and `port`. 1, or 0 with ERROR_FTP_NETPROXY_AUTH, _REFUSED, _PROTOCOL or
// the error of a wait; `*reply` gets the proxy's reply code (0 for none).
int OpenTunnel(HCLIENT hClient, SOCKET s, const NetProxy& proxy, const char* host,
               std::uint16_t port, DWORD* reply);

// SOCKS5 BIND: the proxy listens for a connection from `host` and `port`
// and names the address it listens on in `*bound`. 1, or 0 as OpenTunnel.
int RequestBind(HCLIENT hClient, SOCKET s, const NetProxy& proxy, const char* host,
                std::uint16_t port, SocketAddress* bound, DWORD* reply);

// After RequestBind: waits for the proxy's second reply, which names who
// connected (`*peer`, port included). 1, or 0 with the error (ERROR_FTP_TIMEOUT
// when nobody came within the time-out).
int AwaitBoundPeer(HCLIENT hClient, SOCKET s, SocketAddress* peer, DWORD* reply);

}  // namespace qnf
