// The local end of an active-mode data connection: a listener (on a port of
// the client's range when one is set) and the address PORT or EPRT
// announces, or, through a SOCKS5 proxy, the port the proxy binds for us.
#pragma once

#include "net/socket_address.h"
#include "qnfcli32.h"

namespace qnf {

// Makes the client's data socket ready for the server to connect to it:
// bound to `local` (its port from the client's range) and listening, or
// bound by the network proxy. `*announced` gets the address and port the
// server must connect to: the proxy's, the client's active address, or
// `control` (the control connection's local address). 1, or 0 with the
// error set (the caller closes the data socket).
int PrepareActiveEndpoint(HCLIENT hClient, const SocketAddress& local, const SocketAddress& control,
                          SocketAddress* announced);

// Through a network proxy, after the preliminary reply: waits for the
// proxy to report the server's connection. 1, or 0 with the error set and
// no data socket left.
int AcceptThroughProxy(HCLIENT hClient);

}  // namespace qnf
