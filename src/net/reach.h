// How a client reaches its server beyond the plain connect: the network
// proxy that carries every connection, the port range and address of
// active mode, and the keepalive interval during transfers. Kept in a part
// of the record, made when one of them is first set; a client with none of
// them set has no part and its connections go as they always did.
#pragma once

#include <cstdint>

#include "frame/client.h"
#include "net/socket_address.h"
#include "net/wait.h"

namespace qnf {

// Room for the proxy's texts: SOCKS5 carries names, users and passwords of
// at most 255 bytes.
constexpr std::size_t kProxyTextWidth = 256;

struct NetProxy {
    DWORD type = FTP_NETPROXY_NONE;
    DWORD flags = 0;
    std::uint16_t port = 0;
    char host[kProxyTextWidth] = {};
    char user[kProxyTextWidth] = {};
    char password[kProxyTextWidth] = {};
};

struct ReachState {
    NetProxy proxy;
    // What the control connection reaches through the proxy: a numeric
    // address, or a name the proxy resolves; and its port.
    char target[kProxyTextWidth] = {};
    std::uint16_t targetPort = 0;
    DWORD lastReply = 0;  // the proxy's reply code of the last exchange

    std::uint16_t activeLow = 0;  // 0: the system chooses
    std::uint16_t activeHigh = 0;
    SocketAddress activeAddress;  // length 0: the control connection's local address

    std::uint32_t keepAliveSeconds = 0;  // 0: off
    std::uint32_t keepAliveSince = 0;    // tick of the last command during a transfer
    std::uint32_t noopsUnanswered = 0;   // NOOPs sent whose replies are still to come
};

// The part, made on first need (null with ERROR_FTP_MEMORY); the view reads
// the defaults while there is none.
ReachState* ReachOf(FtpClient* client);
const ReachState& ReachView(const FtpClient* client);

bool HasNetProxy(const FtpClient* client);

// A numeric IPv4 or IPv6 address (port 0); false for anything else.
bool ParseNumericAddress(const char* text, SocketAddress* address);

// Copies the settings (proxy, target, active mode, keepalive) to another
// client, for a session opened beside the first one.
int CopyReach(const FtpClient* from, FtpClient* to);

// The reply code of this thread's last proxy exchange, which outlives a
// client that a failed connect released.
DWORD ThreadProxyReply();
void ForgetThreadProxyReply();

enum class Reach {
    kControl,  // `address` is the server's, or the proxy's: the target is the stored one
    kData,     // `address` is the data port's: through a proxy, only its port counts
};

// Connects `s` to `address` within the time-out. With a network proxy the
// socket connects to the proxy (for kData the control connection's peer)
// and asks it for the control connection's target, on the stored port
// (kControl) or on the port of `address` (kData). 1, or 0 with the error.
int ConnectReaching(HCLIENT hClient, SOCKET s, const SocketAddress& address, Reach reach);

}  // namespace qnf
