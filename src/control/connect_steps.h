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

// A new control connection to the server (or proxy) of the client, made as
// the first connect made it: the greeting, and TLS when `savedOptions` hold
// FTP_OPTION_SECURE (after AUTH with FTP_OPTION_SECURE_AUTH). Events are
// suppressed from the greeting on. 0, or -1 with the error set and the
// client usually released.
int ReopenControlConnection(HCLIENT hClient, DWORD savedOptions);

}  // namespace qnf
