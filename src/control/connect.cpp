// FtpConnect, FtpConnectEx, FtpDisconnect and FtpGetSocket.
#include <algorithm>
#include <cstring>
#include <vector>

#include "control/connect_steps.h"
#include "control/goodbye.h"
#include "control/protocol.h"
#include "control/protocol_log.h"
#include "control/secure_session.h"
#include "frame/deadline.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"
#include "net/channel.h"
#include "net/connect_within.h"
#include "net/reach.h"
#include "net/sockets.h"
#include "net/wait.h"
#include "platform/kernel.h"
#include "security/credentials.h"
#include "security/provider.h"

namespace qnf {
namespace {

// The value inet_addr returns for text it cannot parse. ConnectToServer also stores it as the IPv4
// address of a client whose server was reached over IPv6.
constexpr std::uint32_t kAddressNone = 0xFFFFFFFFu;

// Releases the half-built client and fails with `error` (0: keep the error
// the failing step set).
HCLIENT FailConnect(HCLIENT hClient, DWORD error) {
    if (hClient != INVALID_CLIENT) ReleaseClient(hClient);
    // Set after the release, so that nothing the release does can replace the error being
    // reported.
    if (error != ERROR_FTP_NONE) SetLastError(error);
    return INVALID_CLIENT;
}

// A control connection sits idle for as long as a transfer lasts, and
// address translators forget idle connections after a few minutes, losing
// the transfer's final reply. Probes keep it known; failing to set them is
// not worth failing the connection for.
void KeepAlive(SOCKET s) {
    constexpr int kIdleSeconds = 60;
    constexpr int kProbeSeconds = 15;
    int on = 1;
    net::setsockopt(s, ws::SOL_SOCKET, ws::SO_KEEPALIVE, reinterpret_cast<const char*>(&on),
                    sizeof on);
    // The first probe goes out after 60 seconds of silence, and unanswered probes are repeated
    // every 15 seconds.
    net::setsockopt(s, ws::IPPROTO_TCP, ws::TCP_KEEPIDLE,
                    reinterpret_cast<const char*>(&kIdleSeconds), sizeof kIdleSeconds);
    net::setsockopt(s, ws::IPPROTO_TCP, ws::TCP_KEEPINTVL,
                    reinterpret_cast<const char*>(&kProbeSeconds), sizeof kProbeSeconds);
}

}  // namespace

int ResolveServer(const char* hostName, std::uint16_t port, sockaddr_in* address) {
    std::memset(address, 0, sizeof *address);
    address->sin_family = ws::AF_INET;
    std::uint32_t ip = net::inet_addr(hostName);
    if (ip == kAddressNone) {
        hostent* host = net::gethostbyname(hostName);
        if (host == nullptr || host->h_addr_list == nullptr || host->h_addr_list[0] == nullptr)
            return FailZero(ERROR_FTP_HOSTNAME);
        std::memcpy(&ip, host->h_addr_list[0], sizeof ip);
    }
    address->sin_addr.s_addr = ip;
    address->sin_port = net::htons(port);
    return 1;
}

namespace {

// The addresses getaddrinfo gives for the text, with the port.
std::vector<SocketAddress> LookUp(const char* hostName, std::uint16_t port, int family, int flags) {
    std::vector<SocketAddress> addresses;
    ws::ADDRINFOA hints{};
    hints.ai_family = family;
    // Without a socket type getaddrinfo may list the same address once for each type, and each
    // copy would be tried as a separate server.
    hints.ai_socktype = ws::SOCK_STREAM;
    hints.ai_flags = flags;
    ws::ADDRINFOA* list = nullptr;
    // No service name is passed, so the port is filled in for each entry below. A failed lookup
    // gives an empty list and sets no library error; that is left to the callers.
    if (net::getaddrinfo(hostName, nullptr, &hints, &list) != 0) return addresses;
    for (ws::ADDRINFOA* ai = list; ai != nullptr; ai = ai->ai_next) {
        SocketAddress a;
        // Skips an entry too large for the address storage, which keeps the copy below within
        // bounds.
        if (ai->ai_addrlen > sizeof a.v6) continue;
        std::memcpy(&a.any, ai->ai_addr, ai->ai_addrlen);
        a.length = static_cast<int>(ai->ai_addrlen);
        a.SetPort(port);
        addresses.push_back(a);
    }
    net::freeaddrinfo(list);
    return addresses;
}

}  // namespace

namespace {

std::vector<SocketAddress> AllServerAddresses(const char* hostName, std::uint16_t port) {
    std::vector<SocketAddress> addresses;
    // An IPv6 literal first: the dotted parser also takes ':' between parts
    // and would read "::1" as 0.0.0.1.
    if (net::HasAddressLookup()) {
        // AI_NUMERICHOST makes this a pure parse without a name query: host names and dotted IPv4
        // text fail here and go on to the next steps.
        addresses = LookUp(hostName, port, ws::AF_INET6, AI_NUMERICHOST);
        if (!addresses.empty()) return addresses;
    }
    std::uint32_t ip = net::inet_addr(hostName);
    if (ip != kAddressNone) {
        addresses.push_back(SocketAddress::FromIpv4(ip, port));
        return addresses;
    }
    if (!net::HasAddressLookup()) {
        // Without getaddrinfo only the older IPv4 lookup is left, so a name gives at most one
        // address. ResolveServer has already set the error when it fails.
        sockaddr_in v4;
        if (!ResolveServer(hostName, port, &v4)) return addresses;
        addresses.push_back(SocketAddress::FromIpv4(v4.sin_addr.s_addr, port));
        return addresses;
    }
    addresses = LookUp(hostName, port, AF_UNSPEC, 0);
    // Today's callers reach IPv4 servers: a name with both kinds of address
    // is tried on IPv4 first.
    std::stable_partition(addresses.begin(), addresses.end(),
                          [](const SocketAddress& a) { return !a.IsIpv6(); });
    if (addresses.empty()) SetLastError(ERROR_FTP_HOSTNAME);
    return addresses;
}

}  // namespace

std::vector<SocketAddress> ResolveServerAddresses(const char* hostName, std::uint16_t port,
                                                  AddressFamilies families) {
    // The family filter runs on the finished list, so it applies to literals too: an IPv6 literal
    // with kIpv4Only ends up empty and fails with ERROR_FTP_HOSTNAME.
    std::vector<SocketAddress> addresses = AllServerAddresses(hostName, port);
    if (families == AddressFamilies::kAny) return addresses;
    bool ipv6 = families == AddressFamilies::kIpv6Only;
    std::erase_if(addresses, [&](const SocketAddress& a) { return a.IsIpv6() != ipv6; });
    if (addresses.empty()) SetLastError(ERROR_FTP_HOSTNAME);
    return addresses;
}

// IPv4 wins if both bits are set; FtpConnectExA refuses that combination before it gets here.
AddressFamilies FamiliesFromOptions(DWORD options) {
    if (options & FTP_OPTION_IPV4_ONLY) return AddressFamilies::kIpv4Only;
    if (options & FTP_OPTION_IPV6_ONLY) return AddressFamilies::kIpv6Only;
    return AddressFamilies::kAny;
}

int OpenControlConnection(HCLIENT hClient, const SocketAddress& address) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    SOCKET s = net::socket(address.family(), ws::SOCK_STREAM, 0);
    if (s == -1) return FailZero(ERROR_FTP_SOCKET);
    OpenChannel(client, kControlChannel, s);
    if (client->controlSocket == -1) return 0;  // closed again: no memory for the channel
    KeepAlive(s);
    unsigned long nonBlocking = 1;
    if (net::ioctlsocket(s, ws::FIONBIO, &nonBlocking) != 0) return FailZero(ERROR_FTP_SOCKET);
    client->blocking = 1;
    client->replyPending = 1;

    return ConnectReaching(hClient, s, address, Reach::kControl);
}

int OpenControlConnection(HCLIENT hClient, const sockaddr_in& address) {
    return OpenControlConnection(
        hClient, SocketAddress::FromIpv4(address.sin_addr.s_addr, net::ntohs(address.sin_port)));
}

int ConnectToServer(HCLIENT hClient, const std::vector<SocketAddress>& addresses) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    const std::uint32_t timeout = client->timeout;
    const Deadline deadline = Deadline::FromTimeout(timeout, ZeroMeans::kDefaultTimeout);
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        std::uint32_t now = platform::TickCount();
        if (i > 0 && deadline.ExpiredAt(now)) break;
        if (client->controlSocket != -1) {
            net::closesocket(client->controlSocket);
            client->controlSocket = -1;
        }
        // The later addresses share what is left of the time-out.
        client->timeout = std::max<std::uint32_t>(1, deadline.RemainingSecondsAt(now));
        int connected = OpenControlConnection(hClient, addresses[i]);
        if ((client = GetClientRecord(hClient)) == nullptr) return 0;
        client->timeout = timeout;
        if (connected) {
            client->serverAddress = addresses[i];
            client->serverPort = addresses[i].port();
            return 1;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FTP_CONNECT && error != ERROR_FTP_SOCKET &&
            error != ERROR_FTP_NETPROXY_CONNECT)
            return 0;
    }
    return 0;
}

int FinishControlConnection(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    client->blocking = 0;
    unsigned long nonBlocking = 0;
    if (net::ioctlsocket(client->controlSocket, ws::FIONBIO, &nonBlocking) != 0)
        return FailZero(ERROR_FTP_SOCKET);
    return 1;
}

int Disconnect(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    SayGoodbye(hClient);
    ReleaseClient(hClient);
    return 0;
}

HCLIENT ConnectClient(const char* lpszHostName, UINT nRemotePort, UINT nTimeout, DWORD dwOptions,
                      const NetProxy* proxy) {
    if (lpszHostName == nullptr || lpszHostName[0] == '\0')
        return FailConnect(INVALID_CLIENT, ERROR_FTP_HOSTNAME);
    const DWORD bothFamilies = FTP_OPTION_IPV4_ONLY | FTP_OPTION_IPV6_ONLY;
    if ((dwOptions & bothFamilies) == bothFamilies)
        return FailConnect(INVALID_CLIENT, ERROR_FTP_PARAMETER);
    if (nRemotePort == IPPORT_FTPS) dwOptions |= FTP_OPTION_SECURE;
    bool secure = (dwOptions & FTP_OPTION_SECURE) != 0;
    bool explicitTls = secure && (dwOptions & FTP_OPTION_SECURE_AUTH) != 0;
    if (secure && !LoadSecurityProvider()) return FailConnect(INVALID_CLIENT, ERROR_FTP_NONE);
    if (nRemotePort == 0) nRemotePort = secure ? IPPORT_FTPS : IPPORT_FTP;

    HCLIENT hClient = AllocateClient();
    if (hClient == INVALID_CLIENT) return INVALID_CLIENT;
    ClientUse use(hClient);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return INVALID_CLIENT;  // released at once by the last uninitialise
    AdoptThreadProtocolLog(hClient);
    // Everything before the end of the handshake travels in plain text.
    client->options = dwOptions & ~static_cast<DWORD>(FTP_OPTION_SECURE);

    std::vector<SocketAddress> addresses =
        proxy != nullptr
            ? ResolveProxyAddresses(client, *proxy, lpszHostName,
                                    static_cast<std::uint16_t>(nRemotePort), dwOptions)
            : ResolveServerAddresses(lpszHostName, static_cast<std::uint16_t>(nRemotePort),
                                     FamiliesFromOptions(dwOptions));
    if (addresses.empty()) return FailConnect(hClient, ERROR_FTP_NONE);
    client->serverPort = nRemotePort;
    CopyText(client->hostName, sizeof client->hostName, lpszHostName);
    client->timeout = TimeoutSeconds(nTimeout, ZeroMeans::kDefaultTimeout);
    if (secure && !AcquireClientCredentials(*client, kControlChannel))
        return FailConnect(hClient, ERROR_FTP_NONE);

    if (!ConnectToServer(hClient, addresses)) return FailConnect(hClient, ERROR_FTP_NONE);
    if (explicitTls && ReadReply(hClient) != FTP_REPLY_READY) {
        if (GetClientRecord(hClient) == nullptr) return INVALID_CLIENT;
        return FailConnect(hClient, ERROR_FTP_SERVICE);
    }
    if (!FinishControlConnection(hClient)) return FailConnect(hClient, ERROR_FTP_NONE);
    if (secure && !StartControlTls(hClient)) {
        if (GetClientRecord(hClient) == nullptr) return INVALID_CLIENT;
        return FailConnect(hClient, ERROR_FTP_NONE);
    }
    client = GetClientRecord(hClient);
    if (client == nullptr) return INVALID_CLIENT;
    client->options = dwOptions;

    int expected = explicitTls ? FTP_REPLY_SSL_ENABLED : FTP_REPLY_READY;
    DWORD error = GetLastError();
    if (ReadReply(hClient) != expected) {
        if (GetClientRecord(hClient) == nullptr) return INVALID_CLIENT;
        return FailConnect(hClient, ERROR_FTP_SERVICE);
    }
    // An unverified certificate's error stays readable after the greeting.
    if (error == ERROR_FTP_SECURE_CERTIFICATE) SetLastError(error);
    return hClient;
}

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI HCLIENT FtpConnectExA(LPCSTR lpszHostName, UINT nRemotePort, UINT nTimeout,
                             DWORD dwOptions) {
    return ConnectClient(lpszHostName, nRemotePort, nTimeout, dwOptions, nullptr);
}

QNFAPI HCLIENT FtpConnectExW(LPCWSTR lpszHostName, UINT nRemotePort, UINT nTimeout,
                             DWORD dwOptions) {
    // Holds the converted name until the call below has returned.
    NarrowArg host(lpszHostName);
    return FtpConnectExA(host, nRemotePort, nTimeout, dwOptions);
}

QNFAPI HCLIENT FtpConnectA(LPCSTR lpszHostName, UINT nPort, UINT nTimeout) {
    return FtpConnectExA(lpszHostName, nPort, nTimeout, 0);
}

QNFAPI HCLIENT FtpConnectW(LPCWSTR lpszHostName, UINT nPort, UINT nTimeout) {
    return FtpConnectExW(lpszHostName, nPort, nTimeout, 0);
}

QNFAPI INT FtpDisconnect(HCLIENT hClient) {
    ClientUse use(hClient);
    return Disconnect(hClient);
}

QNFAPI SOCKET FtpGetSocket(HCLIENT hClient) {
    ClientUse use(hClient);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    // The socket still belongs to the client. The result is -1 both for an invalid handle and for
    // a client without a control connection.
    return client->controlSocket;
}

}  // extern "C"
