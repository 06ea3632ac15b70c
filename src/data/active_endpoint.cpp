#include "data/active_endpoint.h"

#include "data/data_connection.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "net/connect_within.h"
#include "net/reach.h"
#include "net/sockets.h"
#include "net/tunnel.h"
#include "platform/kernel.h"

namespace qnf {
namespace {

// Binds to a port of the range, starting at one picked at random so that
// clients sharing a range do not all fight for its first port.
int BindInRange(SOCKET s, SocketAddress local, std::uint16_t low, std::uint16_t high) {
    // A small range is soon full of the last transfers' closed connections
    // waiting out their time: their ports may listen again.
    int on = 1;
    net::setsockopt(s, ws::SOL_SOCKET, ws::SO_REUSEADDR, reinterpret_cast<const char*>(&on),
                    sizeof on);
    const std::uint32_t count = high - low + 1u;
    std::uint32_t start = (platform::TickCount() * 2654435761u) % count;
    for (std::uint32_t i = 0; i < count; ++i) {
        local.SetPort(static_cast<std::uint16_t>(low + (start + i) % count));
        if (net::bind(s, &local.any, local.length) == 0) return 1;
        if (net::WSAGetLastError() != ws::WSAEADDRINUSE) break;
    }
    return FailZero(ERROR_FTP_BIND);
}

int ListenLocally(HCLIENT hClient, const SocketAddress& local, const SocketAddress& control,
                  SocketAddress* announced) {
    FtpClient* client = GetClientRecord(hClient);
    const ReachState& reach = ReachView(client);
    SOCKET s = client->dataSocket;
    if (reach.activeLow != 0) {
        if (!BindInRange(s, local, reach.activeLow, reach.activeHigh)) return 0;
    } else if (net::bind(s, &local.any, local.length) != 0) {
        return FailZero(ERROR_FTP_BIND);
    }
    if (net::listen(s, 1) != 0) return FailZero(ERROR_FTP_LISTEN);
    std::uint16_t port = LocalAddress(s).port();
    if (port == 0) return FailZero(ERROR_FTP_BIND);
    *announced = reach.activeAddress.length != 0 ? reach.activeAddress : control;
    announced->SetPort(port);
    return 1;
}

// SOCKS5 BIND on the data socket: the proxy listens for the server.
int BindAtProxy(HCLIENT hClient, SocketAddress* announced) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    if (ReachView(client).proxy.type != FTP_NETPROXY_SOCKS5)
        return FailZero(ERROR_FTP_NETPROXY_ACTIVE);
    SocketAddress proxy = PeerAddress(client->controlSocket);
    if (proxy.length == 0) return FailZero(ERROR_FTP_ADDRESS);
    SOCKET s = client->dataSocket;
    if (!ConnectWithin(*client, s, proxy)) {
        if (GetLastError() == ERROR_FTP_CONNECT) SetLastError(ERROR_FTP_NETPROXY_CONNECT);
        return 0;
    }
    if ((client = GetClientRecord(hClient)) == nullptr) return 0;
    ReachState copy = *client->reachPart;  // a handler may release the client meanwhile
    DWORD reply = 0;
    SocketAddress bound;
    // The connection is expected from the server, from any port.
    int ok = RequestBind(hClient, s, copy.proxy, copy.target, 0, &bound, &reply);
    platform::SecureZeroMemory(copy.proxy.password, sizeof copy.proxy.password);
    if ((client = GetClientRecord(hClient)) == nullptr) return 0;
    client->reachPart->lastReply = reply;
    if (!ok) return 0;
    if (bound.length == 0 || bound.port() == 0) return FailZero(ERROR_FTP_NETPROXY_PROTOCOL);
    // An unspecified address means "where you reached me".
    bool any = bound.IsIpv6() ? bound.Text() == "::" : bound.v4.sin_addr.s_addr == 0;
    if (any) {
        std::uint16_t port = bound.port();
        bound = proxy;
        bound.SetPort(port);
    }
    *announced = bound;
    return 1;
}

// Whether the proxy's report names the server: the target when it is an
// address. A name the proxy resolved leaves the check to the proxy.
bool FromServer(const ReachState& reach, const SocketAddress& peer) {
    SocketAddress server;
    if (!ParseNumericAddress(reach.target, &server)) return true;
    return peer.length != 0 && peer.Text() == server.Text();
}

}  // namespace

int PrepareActiveEndpoint(HCLIENT hClient, const SocketAddress& local, const SocketAddress& control,
                          SocketAddress* announced) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    if (HasNetProxy(client)) return BindAtProxy(hClient, announced);
    return ListenLocally(hClient, local, control, announced);
}

int AcceptThroughProxy(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    SOCKET s = client->dataSocket;
    SocketAddress peer;
    DWORD reply = 0;
    int ok = AwaitBoundPeer(hClient, s, &peer, &reply);
    DWORD error = GetLastError();
    if ((client = GetClientRecord(hClient)) == nullptr) return 0;
    if (reply != 0 || ok) client->reachPart->lastReply = reply;
    if (ok && !FromServer(*client->reachPart, peer)) {
        ok = 0;
        error = ERROR_FTP_ACCEPT;
    }
    if (!ok) {
        // The transfer command was taken: its final reply is still to come.
        CloseDataSocket(hClient);
        if ((client = GetClientRecord(hClient)) != nullptr) client->outOfStep = 1;
        SetLastError(error);
        return 0;
    }
    net::SendAtOnce(s);
    return 1;
}

}  // namespace qnf
