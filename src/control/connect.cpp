// FtpConnect, FtpConnectEx, FtpDisconnect and FtpGetSocket.
#include <cstring>

#include "control/connect_steps.h"
#include "control/protocol.h"
#include "control/secure_session.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"
#include "net/channel.h"
#include "net/connect_within.h"
#include "net/sockets.h"
#include "security/security.h"

namespace qnf {
namespace {

constexpr std::uint32_t kAddressNone = 0xFFFFFFFFu;

// Releases the half-built client and fails with `error` (0: keep the error
// the failing step set).
HCLIENT FailConnect(HCLIENT hClient, DWORD error) {
    if (hClient != INVALID_CLIENT) ReleaseClient(hClient);
    if (error != ERROR_FTP_NONE) SetLastError(error);
    return INVALID_CLIENT;
}

}  // namespace

int ResolveServer(const char* hostName, std::uint16_t port, sockaddr_in* address) {
    std::memset(address, 0, sizeof *address);
    address->sin_family = ws::AF_INET;
    std::uint32_t ip = net::inet_addr(hostName);
    if (ip == kAddressNone) {
        hostent* host = net::gethostbyname(hostName);
        if (host == nullptr || host->h_addr_list == nullptr || host->h_addr_list[0] == nullptr)
            return Fail(ERROR_FTP_HOSTNAME);
        std::memcpy(&ip, host->h_addr_list[0], sizeof ip);
    }
    address->sin_addr.s_addr = ip;
    address->sin_port = net::htons(port);
    return 1;
}

int OpenControlConnection(HCLIENT hClient, const sockaddr_in& address) {
    FtpClient* client = GetClientRecord(hClient);
    SOCKET s = net::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    if (s == -1) return Fail(ERROR_FTP_SOCKET);
    OpenChannel(client, kControlChannel, s);
    unsigned long nonBlocking = 1;
    if (net::ioctlsocket(s, ws::FIONBIO, &nonBlocking) != 0) return Fail(ERROR_FTP_SOCKET);
    client->blocking = 1;
    client->replyPending = 1;

    return ConnectWithin(hClient, s, address);
}

int FinishControlConnection(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    client->blocking = 0;
    unsigned long nonBlocking = 0;
    if (net::ioctlsocket(client->controlSocket, ws::FIONBIO, &nonBlocking) != 0)
        return Fail(ERROR_FTP_SOCKET);
    return 1;
}

int Disconnect(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    if (client->controlSocket != -1 && client->dataSocket == -1)
        SendCommand(hClient, "QUIT", nullptr);
    ReleaseClient(hClient);
    return 0;
}

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI HCLIENT FtpConnectExA(LPCSTR lpszHostName, UINT nRemotePort, UINT nTimeout,
                             DWORD dwOptions) {
    if (lpszHostName == nullptr || lpszHostName[0] == '\0')
        return FailConnect(INVALID_CLIENT, ERROR_FTP_HOSTNAME);
    if (nRemotePort == IPPORT_FTPS) dwOptions |= FTP_OPTION_SECURE;
    bool secure = (dwOptions & FTP_OPTION_SECURE) != 0;
    bool explicitTls = secure && (dwOptions & FTP_OPTION_SECURE_AUTH) != 0;
    if (secure && !LoadSecurityProvider()) return FailConnect(INVALID_CLIENT, ERROR_FTP_NONE);
    if (nRemotePort == 0) nRemotePort = secure ? IPPORT_FTPS : IPPORT_FTP;

    HCLIENT hClient = AllocateClient();
    if (hClient == INVALID_CLIENT) return INVALID_CLIENT;
    FtpClient* client = GetClientRecord(hClient);
    // Everything before the end of the handshake travels in plain text.
    client->options = dwOptions & ~static_cast<DWORD>(FTP_OPTION_SECURE);

    sockaddr_in address;
    if (!ResolveServer(lpszHostName, static_cast<std::uint16_t>(nRemotePort), &address))
        return FailConnect(hClient, ERROR_FTP_NONE);
    client->serverAddress = address.sin_addr.s_addr;
    client->serverPort = net::ntohs(address.sin_port);
    CopyText(client->hostName, sizeof client->hostName, lpszHostName);
    client->timeout = nTimeout != 0 ? nTimeout : kDefaultTimeout;
    if (secure) {
        client->enabledProtocols = FTP_SECURITY_DEFAULT;
        if (!AcquireClientCredentials(hClient, kControlChannel))
            return FailConnect(hClient, ERROR_FTP_NONE);
    }

    if (!OpenControlConnection(hClient, address)) return FailConnect(hClient, ERROR_FTP_NONE);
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

QNFAPI HCLIENT FtpConnectExW(LPCWSTR lpszHostName, UINT nRemotePort, UINT nTimeout,
                             DWORD dwOptions) {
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
    return Disconnect(hClient);
}

QNFAPI SOCKET FtpGetSocket(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    return client->controlSocket;
}

}  // extern "C"
