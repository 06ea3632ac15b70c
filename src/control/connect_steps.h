// The steps of opening a control connection, shared by the direct connect,
// the proxy connect and the rebuild of a connection.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "net/reach.h"
#include "net/socket_address.h"
#include "platform/winsock.h"
#include "qnfcli32.h"

namespace qnf {

// A dotted IPv4 address or a resolved name, with the port, as an IPv4 socket
// address (the first IPv4 address of the name). 1, or 0 with
// ERROR_FTP_HOSTNAME.
int ResolveServer(const char* hostName, std::uint16_t port, sockaddr_in* address);

enum class AddressFamilies { kAny, kIpv4Only, kIpv6Only };

// Every address to try for the server: a dotted IPv4 address, an IPv6
// literal, or each address of a name, the IPv4 ones first; only those of
// one family when asked. Empty, with ERROR_FTP_HOSTNAME, when there is none.
std::vector<SocketAddress> ResolveServerAddresses(const char* hostName, std::uint16_t port,
                                                  AddressFamilies families = AddressFamilies::kAny);

// FTP_OPTION_IPV4_ONLY or FTP_OPTION_IPV6_ONLY of a connect's options.
AddressFamilies FamiliesFromOptions(DWORD options);

// The connect functions' common body: a new client connected to the server
// (through `proxy` when not null; the proxy's reply code lands in the
// client's reach part), with its greeting read and TLS as the options ask.
HCLIENT ConnectClient(const char* hostName, UINT port, UINT timeout, DWORD options,
                      const NetProxy* proxy);

// With a network proxy: stores it and the target in the client's reach part
// (the server's name resolved here unless the proxy resolves it) and gives
// the proxy's addresses to connect to. Empty, with the error, when there is
// none.
std::vector<SocketAddress> ResolveProxyAddresses(FtpClient* client, const NetProxy& proxy,
                                                 const char* hostName, std::uint16_t port,
                                                 DWORD options);

// Creates the client's non-blocking control socket and connects it within the
// time-out; sets the blocking and reply-pending flags. 1, or 0 with the error.
int OpenControlConnection(HCLIENT hClient, const SocketAddress& address);
int OpenControlConnection(HCLIENT hClient, const sockaddr_in& address);

// Tries each address in turn until one connects, all of them within the
// client's time-out, and stores the one that did as the server's address.
// 1, or 0 with the error of the last attempt.
int ConnectToServer(HCLIENT hClient, const std::vector<SocketAddress>& addresses);

// Clears the blocking flag and makes the socket blocking again.
int FinishControlConnection(HCLIENT hClient);

// A new control connection to the server (or proxy) of the client, made as
// the first connect made it: the greeting, and TLS when `savedOptions` hold
// FTP_OPTION_SECURE (after AUTH with FTP_OPTION_SECURE_AUTH). Events are
// suppressed from the greeting on. 0, or -1 with the error set and the
// client usually released.
// `greeted`, when given, is called once the greeting is read.
int ReopenControlConnection(HCLIENT hClient, DWORD savedOptions,
                            const std::function<void()>& greeted = {});

}  // namespace qnf
