// The steps of opening a control connection, shared by the direct connect,
// the proxy connect and the rebuild of a connection.
#pragma once

#include <cstdint>

#include "platform/winsock.h"
#include "qnfcli32.h"

namespace qnf {

// A dotted address or a resolved name, with the port, as an IPv4 socket
// address. 1, or 0 with ERROR_FTP_HOSTNAME.
int ResolveServer(const char* hostName, std::uint16_t port, sockaddr_in* address);

// Creates the client's non-blocking control socket and connects it within the
// time-out; sets the blocking and reply-pending flags. 1, or 0 with the error.
int OpenControlConnection(HCLIENT hClient, const sockaddr_in& address);

// Clears the blocking flag and makes the socket blocking again.
int FinishControlConnection(HCLIENT hClient);

}  // namespace qnf
