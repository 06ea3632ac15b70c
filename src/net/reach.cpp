#include "net/reach.h"

#include <cstring>

#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/release.h"
#include "net/connect_within.h"
#include "net/sockets.h"
#include "net/tunnel.h"
#include "platform/kernel.h"

namespace qnf {
namespace {

void WipeProxy(NetProxy& proxy) {
    platform::SecureZeroMemory(proxy.password, sizeof proxy.password);
}

void ReleaseReach(FtpClient* client) {
    if (client->reachPart != nullptr) WipeProxy(client->reachPart->proxy);
    DropPart(client, &FtpClient::reachPart);
}

const RecordPartHooks kReachHooks{ReleaseReach, nullptr};

thread_local DWORD t_proxyReply = 0;

}  // namespace

ReachState* ReachOf(FtpClient* client) {
    return MakePart(client, &FtpClient::reachPart, kReachPart, &kReachHooks);
}

const ReachState& ReachView(const FtpClient* client) {
    return ViewPart(client, &FtpClient::reachPart);
}

DWORD ThreadProxyReply() {
    return t_proxyReply;
}

void ForgetThreadProxyReply() {
    t_proxyReply = 0;
}

bool HasNetProxy(const FtpClient* client) {
    return client->reachPart != nullptr && client->reachPart->proxy.type != FTP_NETPROXY_NONE;
}

bool ParseNumericAddress(const char* text, SocketAddress* address) {
    if (text == nullptr || text[0] == '\0') return false;
    if (std::strchr(text, ':') == nullptr) {
        // Only the four-part dotted form: "10.1" is not taken for 10.0.0.1.
        int dots = 0;
        for (const char* p = text; *p != '\0'; ++p) {
            if (*p == '.')
                ++dots;
            else if (*p < '0' || *p > '9')
                return false;
        }
        std::uint32_t ip = net::ParseDottedAddress(text);
        if (dots != 3 || ip == 0xFFFFFFFFu) return false;
        *address = SocketAddress::FromIpv4(ip, 0);
        return true;
    }
    if (!net::HasAddressLookup()) return false;
    ws::ADDRINFOA hints{};
    hints.ai_family = ws::AF_INET6;
    hints.ai_socktype = ws::SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    ws::ADDRINFOA* list = nullptr;
    if (net::getaddrinfo(text, nullptr, &hints, &list) != 0 || list == nullptr) return false;
    bool fits = list->ai_addrlen <= sizeof address->v6;
    if (fits) {
        *address = SocketAddress();
        std::memcpy(&address->any, list->ai_addr, list->ai_addrlen);
        address->length = static_cast<int>(list->ai_addrlen);
        address->SetPort(0);
    }
    net::freeaddrinfo(list);
    return fits;
}

int CopyReach(const FtpClient* from, FtpClient* to) {
    if (from->reachPart == nullptr) return 1;
    ReachState* reach = ReachOf(to);
    if (reach == nullptr) return 0;
    *reach = *from->reachPart;
    reach->lastReply = 0;
    return 1;
}

int ConnectReaching(HCLIENT hClient, SOCKET s, const SocketAddress& address, Reach reach) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    if (!HasNetProxy(client)) return ConnectWithin(*client, s, address);
    SocketAddress proxy = reach == Reach::kControl ? address : PeerAddress(client->controlSocket);
    if (proxy.length == 0) return FailZero(ERROR_FTP_ADDRESS);
    if (!ConnectWithin(*client, s, proxy)) {
        if (GetLastError() == ERROR_FTP_CONNECT) SetLastError(ERROR_FTP_NETPROXY_CONNECT);
        return 0;
    }
    if ((client = GetClientRecord(hClient)) == nullptr) return 0;
    // A copy: a handler that runs during the exchange may release the client.
    ReachState copy = *client->reachPart;
    std::uint16_t port = reach == Reach::kControl ? copy.targetPort : address.port();
    DWORD reply = 0;
    int opened = OpenTunnel(hClient, s, copy.proxy, copy.target, port, &reply);
    WipeProxy(copy.proxy);
    t_proxyReply = reply;
    if ((client = GetClientRecord(hClient)) != nullptr) client->reachPart->lastReply = reply;
    return opened;
}

}  // namespace qnf
