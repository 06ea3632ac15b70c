#include "data/data_connection.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "control/control_state.h"
#include "control/protocol.h"
#include "control/secure_session.h"
#include "data/active_endpoint.h"
#include "data/data_state.h"
#include "data/extended_reply.h"
#include "data/passive_reply.h"
#include "frame/deadline.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/keep_last_error.h"
#include "net/channel.h"
#include "net/connect_within.h"
#include "net/reach.h"
#include "net/socket_address.h"
#include "net/sockets.h"
#include "net/wait.h"
#include "platform/kernel.h"

namespace qnf {
namespace {

constexpr long kNotifyEvents = ws::FD_READ | ws::FD_WRITE | ws::FD_CLOSE;

// Fails a set-up step: the data socket is closed, and `error` (when not 0)
// becomes the last error.
int FailSetup(HCLIENT hClient, DWORD error) {
    CloseDataSocket(hClient);
    if (error != ERROR_FTP_NONE) SetLastError(error);
    return -1;
}

// The address the control connection is connected to: the server, or the
// proxy in between, of either family. Once the peer has gone the socket no
// longer names it.
SocketAddress ControlPeer(const FtpClient* client) {
    SocketAddress peer = PeerAddress(client->controlSocket);
    if (peer.length != 0) return peer;
    return client->proxyType != FTP_PROXY_NONE ? client->proxyAddress : client->serverAddress;
}

// PASV or EPSV, asked a second time when the first was refused with 425
// while other sessions of the client were asking too: two server processes
// that pick the same free port both bind it and only one may listen (seen
// with proftpd), and a fresh port is the remedy. A 425 is a passing failure
// by its class, and nothing was opened yet.
int AskPassive(HCLIENT hClient, const char* verb, const char** text) {
    DWORD callerError = GetLastError();
    int code = SendCommand(hClient, verb, nullptr, text);
    if (code != FTP_ERROR) return code;
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr || !client->besideOtherSessions ||
        ControlView(client).lastReplyCode != 425)
        return code;
    SetLastError(callerError);
    return SendCommand(hClient, verb, nullptr, text);
}

int OpenPassive(HCLIENT hClient, FtpClient* client) {
    const char* text = nullptr;
    int code = AskPassive(hClient, "PASV", &text);
    if (code == FTP_ERROR) return FailSetup(hClient, 0);
    client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    if (code != 227) return FailSetup(hClient, ERROR_FTP_ADDRESS);

    PassiveReply reply;
    if (!ParsePassiveReply(text, &reply)) return FailSetup(hClient, 0);
    std::uint32_t address;
    if (ResolvePassiveAddress(hClient, reply.addressText, &address) != 0)
        return FailSetup(hClient, 0);
    if (address == 0xFFFFFFFFu || address == 0 || reply.port == 0)
        return FailSetup(hClient, ERROR_FTP_ADDRESS);

    SocketAddress target = SocketAddress::FromIpv4(address, reply.port);
    // Bounded by the time-out, so a port that never answers cannot hang us.
    if (!ConnectReaching(hClient, client->dataSocket, target, Reach::kData))
        return FailSetup(hClient, 0);
    client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    client->replyPending = 0;
    return 0;
}

int OpenActive(HCLIENT hClient, const SocketAddress& control) {
    // Listening on the control connection's own address only: no other
    // interface of this host offers the port.
    SocketAddress local = control;
    local.SetPort(0);
    SocketAddress announced;
    if (!PrepareActiveEndpoint(hClient, local, control, &announced)) return FailSetup(hClient, 0);
    // PORT names IPv4 addresses only.
    if (announced.IsIpv6()) return FailSetup(hClient, ERROR_FTP_ADDRESS);
    std::uint16_t port = announced.port();
    const auto* b = reinterpret_cast<const unsigned char*>(&announced.v4.sin_addr);
    char argument[64];
    std::snprintf(argument, sizeof argument, "%d,%d,%d,%d,%d,%d", b[0], b[1], b[2], b[3], port >> 8,
                  port & 0xFF);
    int code = SendCommand(hClient, "PORT", argument);
    if (code == FTP_ERROR) return FailSetup(hClient, 0);
    // Another positive reply than 200 leaves the port unconfirmed.
    if (code != 200) return FailSetup(hClient, ERROR_FTP_DATAPORT);
    return 0;
}

// The server did not take an extended command (500, 502): it does not know it.
constexpr int kExtendedRefused = 1;

// On IPv6 the extended commands are the only ones; on IPv4 they are used when
// asked for, until the server refuses one.
bool UseExtended(const FtpClient* client, const SocketAddress& control) {
    if (control.IsIpv6()) return true;
    return (client->options & FTP_OPTION_EXTENDED_PASSIVE) && !DataView(client).extendedRefused;
}

// After a failed extended command: kExtendedRefused when an IPv4 client may
// go on with the classic one, else the failure.
int ExtendedFailure(HCLIENT hClient, bool ipv6, DWORD error) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    int reply = ControlView(client).lastReplyCode;
    if (!ipv6 && (reply == 500 || reply == 502)) return kExtendedRefused;
    return FailSetup(hClient, error);
}

int OpenExtendedPassive(HCLIENT hClient, const SocketAddress& control) {
    const char* text = nullptr;
    int code = AskPassive(hClient, "EPSV", &text);
    if (code == FTP_ERROR) return ExtendedFailure(hClient, control.IsIpv6(), 0);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    std::uint16_t port = 0;
    if (code != 229 || !ParseExtendedPassiveReply(text, &port))
        return FailSetup(hClient, ERROR_FTP_ADDRESS);
    // The reply names only a port: the address is the control connection's peer.
    SocketAddress target = PeerAddress(client->controlSocket);
    if (target.length == 0) return FailSetup(hClient, ERROR_FTP_ADDRESS);
    target.SetPort(port);
    if (!ConnectReaching(hClient, client->dataSocket, target, Reach::kData))
        return FailSetup(hClient, 0);
    client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    client->replyPending = 0;
    return 0;
}

int OpenExtendedActive(HCLIENT hClient, const SocketAddress& control) {
    // Listening on the control connection's own address only, as for PORT.
    SocketAddress local = control;
    local.SetPort(0);
    SocketAddress announced;
    if (!PrepareActiveEndpoint(hClient, local, control, &announced)) return FailSetup(hClient, 0);
    std::string address = announced.Text();
    std::uint16_t port = announced.port();
    if (address.empty() || port == 0) return FailSetup(hClient, ERROR_FTP_BIND);

    char argument[96];
    std::snprintf(argument, sizeof argument, "|%d|%s|%u|", announced.IsIpv6() ? 2 : 1,
                  address.c_str(), static_cast<unsigned>(port));
    int code = SendCommand(hClient, "EPRT", argument);
    if (code == FTP_ERROR) return ExtendedFailure(hClient, control.IsIpv6(), 0);
    if (code != 200) return FailSetup(hClient, ERROR_FTP_DATAPORT);
    return 0;
}

int SendRestart(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    if (!client->restartPending) return 0;
    char offset[24];
    std::snprintf(offset, sizeof offset, "%llu",
                  static_cast<unsigned long long>(client->restartOffset));
    int code = SendCommand(hClient, "REST", offset);
    client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    if (code != 350) {
        client->restartPending = 0;
        client->restartOffset = 0;
        return FailSetup(hClient, ERROR_FTP_RESTART);
    }
    return 0;
}

}  // namespace

void CloseDataSocket(HCLIENT hClient) {
    if (FtpClient* client = GetClientRecord(hClient))
        CloseChannel(*client, kDataChannel, ChannelEnding::kQuiet);
}

void AbandonDataConnection(HCLIENT hClient) {
    CloseDataSocket(hClient);
    FtpClient* client = GetClientRecord(hClient);
    if (client != nullptr && client->dataPart != nullptr)
        client->dataPart->transferEndTime = platform::TickCount();
}

int OpenDataConnection(HCLIENT hClient, DWORD kind) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    if (kind > FTP_FILE_UNIQUE) return FailZero(ERROR_FTP_PARAMETER);
    if (client->dataSocket != -1) return FailZero(ERROR_FTP_DATAOPEN);
    if (DataOf(client) == nullptr) return 0;
    if (!RequestDataProtection(hClient) || ClientGone(*client) || !PrepareDataChannel(*client))
        return 0;

    SocketAddress control = LocalAddress(client->controlSocket);
    OpenChannel(client, kDataChannel,
                net::socket(control.IsIpv6() ? ws::AF_INET6 : ws::AF_INET, ws::SOCK_STREAM, 0));
    if (client->dataSocket == -1) return FailZero(ERROR_FTP_SOCKET);

    int opened = kExtendedRefused;
    if (UseExtended(client, control)) {
        DWORD callerError = GetLastError();
        opened = client->passive ? OpenExtendedPassive(hClient, control)
                                 : OpenExtendedActive(hClient, control);
        if (opened == kExtendedRefused) {
            // PASV and PORT for the rest of this control connection.
            CloseDataSocket(hClient);
            if ((client = GetClientRecord(hClient)) == nullptr) return 0;
            client->dataPart->extendedRefused = 1;  // made before the socket was
            SetLastError(callerError);
            OpenChannel(client, kDataChannel, net::socket(ws::AF_INET, ws::SOCK_STREAM, 0));
            if (client->dataSocket == -1) return FailZero(ERROR_FTP_SOCKET);
        }
    }
    if (opened == kExtendedRefused)
        opened = client->passive ? OpenPassive(hClient, client) : OpenActive(hClient, control);
    if (opened != 0 || SendRestart(hClient) != 0) return 0;

    client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    unsigned long nonBlocking = 1;
    net::ioctlsocket(client->dataSocket, ws::FIONBIO, &nonBlocking);
    if (client->notifyWindow != nullptr && QnfWinIsWindow(client->notifyWindow))
        net::WSAAsyncSelect(client->dataSocket, client->notifyWindow, client->notifyMessage,
                            kNotifyEvents);
    DataState& data = *client->dataPart;  // made before the connection was
    data.dataKind = kind;
    data.heldReadError = ERROR_FTP_NONE;
    data.bufferedCount = 0;
    data.bufferCursor = data.transferBuffer;
    data.transferStartTime = platform::TickCount();
    data.transferEndTime = 0;
    return 1;
}

int AcceptDataConnection(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    if (client->dataSocket == -1) return FailZero(ERROR_FTP_DATACLOSED);
    if (client->passive) return FailZero(ERROR_FTP_PASSIVE);
    if (HasNetProxy(client)) return AcceptThroughProxy(hClient);

    // Only the server (or the proxy in between) may become the data
    // connection: anyone else who reaches the port first is turned away, and
    // the wait goes on for what is left of the time-out. The transfer command
    // was accepted, so its final reply is still to come when no data
    // connection does: the next command must not take it for its own.
    const SocketAddress server = ControlPeer(client);
    const Deadline deadline = Deadline::FromTimeout(client->timeout, ZeroMeans::kDefaultTimeout);
    SOCKET listener = client->dataSocket;
    SOCKET accepted = -1;
    for (;;) {
        WaitRules rules = kAcceptWait;
        rules.fixedSeconds = deadline.RemainingSeconds();
        if (rules.fixedSeconds == 0) {
            CloseDataSocket(hClient);
            if ((client = GetClientRecord(hClient)) != nullptr) client->outOfStep = 1;
            return FailZero(rules.timeoutError);
        }
        WaitResult waited = WaitForSocket(*client, listener, WaitDirection::kRead, rules);
        if (waited == WaitResult::kGone) return 0;
        if (waited != WaitResult::kReady) {
            KeepLastError waitError;
            CloseDataSocket(hClient);
            if ((client = GetClientRecord(hClient)) != nullptr) client->outOfStep = 1;
            return 0;
        }
        SocketAddress peer;
        int length = sizeof peer.v6;
        accepted = net::accept(listener, &peer.any, &length);
        if (accepted == -1) {
            // Gone again before it was taken: wait for the next one.
            if (net::WSAGetLastError() == ws::WSAEWOULDBLOCK) continue;
            break;
        }
        peer.length = length;
        if (peer.SameHost(server)) break;
        net::closesocket(accepted);
        accepted = -1;
    }
    net::closesocket(listener);
    OpenChannel(client, kDataChannel, accepted);
    if (accepted == -1) {
        client->outOfStep = 1;
        return FailZero(ERROR_FTP_ACCEPT);
    }
    net::SendAtOnce(accepted);
    return 1;
}

int ResolvePassiveAddress(HCLIENT hClient, const char* text, std::uint32_t* address) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    // PASV is sent on IPv4 control connections only.
    SocketAddress peer = ControlPeer(client);
    std::uint32_t ipv4 = peer.family() == ws::AF_INET ? peer.v4.sin_addr.s_addr : 0xFFFFFFFFu;
    return ChoosePassiveAddress(text, ipv4, address) ? 0 : -1;
}

}  // namespace qnf
