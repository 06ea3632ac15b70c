// FtpProxyConnect and FtpProxyConnectEx: a control connection to an FTP proxy
// instead of the server, and the commands that name the server to it.
#include "control/connect_steps.h"
#include "control/proxy_steps.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"

namespace qnf {
namespace {

bool KnownProxyType(INT type) {
    switch (type) {
        case FTP_PROXY_NONE:
        case FTP_PROXY_USER:
        case FTP_PROXY_LOGIN:
        case FTP_PROXY_OPEN:
        case FTP_PROXY_SITE:
        case FTP_PROXY_OTHER:
            return true;
        default:
            return false;
    }
}

// A null text empties the field, so that nothing stored earlier is taken for this connection's
// value.
void CopyOrClear(char (&field)[kNameWidth], const char* text) {
    if (text != nullptr)
        CopyText(field, sizeof field, text);
    else
        field[0] = '\0';
}

// The client now talks to the proxy: what the connect stored as the server is
// the proxy, and the server itself is known by name only.
void StoreProxyFields(FtpClient* client, INT type, const char* proxyHost, const char* proxyUser,
                      const char* proxyPassword, const char* remoteHost, UINT defaultPort) {
    client->proxyType = static_cast<DWORD>(type);
    client->proxyAddress = client->serverAddress;
    client->proxyPort = client->serverPort;
    CopyOrClear(client->proxyHostName, proxyHost);
    CopyOrClear(client->proxyUserName, proxyUser);
    CopyOrClear(client->proxyPassword, proxyPassword);
    client->serverAddress = SocketAddress();
    client->serverPort = defaultPort;
    CopyOrClear(client->hostName, remoteHost);
}

}  // namespace

HCLIENT ProxyConnectClient(INT idProxyType, const char* lpszProxyHost, UINT nProxyPort,
                           const char* lpszProxyUser, const char* lpszProxyPassword,
                           const char* lpszRemoteHost, UINT nTimeout, DWORD dwOptions,
                           const NetProxy* netProxy) {
    bool noRemoteHost = lpszRemoteHost == nullptr || lpszRemoteHost[0] == '\0';
    if (idProxyType != FTP_PROXY_OTHER && noRemoteHost) {
        SetLastError(ERROR_FTP_HOSTNAME);
        return INVALID_CLIENT;
    }
    UINT defaultPort = (dwOptions & FTP_OPTION_SECURE) ? IPPORT_FTPS : IPPORT_FTP;
    if (idProxyType == FTP_PROXY_NONE)
        return ConnectClient(lpszRemoteHost, defaultPort, nTimeout, dwOptions, netProxy);
    if (!KnownProxyType(idProxyType)) {
        SetLastError(ERROR_FTP_PROXYTYPE);
        return INVALID_CLIENT;
    }

    HCLIENT hClient = ConnectClient(lpszProxyHost, nProxyPort, nTimeout, dwOptions, netProxy);
    if (hClient == INVALID_CLIENT) return INVALID_CLIENT;
    ClientUse use(hClient);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return INVALID_CLIENT;
    // An unverified certificate's error stays readable, as after a direct connect.
    DWORD connectError = GetLastError();
    StoreProxyFields(client, idProxyType, lpszProxyHost, lpszProxyUser, lpszProxyPassword,
                     lpszRemoteHost, defaultPort);

    if (!RunProxySteps(hClient)) {
        if (GetClientRecord(hClient) != nullptr) FtpDisconnect(hClient);
        SetLastError(ERROR_FTP_PROXYLOGIN);
        return INVALID_CLIENT;
    }
    SetLastError(connectError);
    return hClient;
}

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI HCLIENT FtpProxyConnectExA(INT idProxyType, LPCSTR lpszProxyHost, UINT nProxyPort,
                                  LPCSTR lpszProxyUser, LPCSTR lpszProxyPassword,
                                  LPCSTR lpszRemoteHost, UINT nTimeout, DWORD dwOptions) {
    return ProxyConnectClient(idProxyType, lpszProxyHost, nProxyPort, lpszProxyUser,
                              lpszProxyPassword, lpszRemoteHost, nTimeout, dwOptions, nullptr);
}

// With options 0, FTP_OPTION_SECURE is off and the server's port becomes IPPORT_FTP.
QNFAPI HCLIENT FtpProxyConnectA(INT idProxyType, LPCSTR lpszProxyHost, UINT nProxyPort,
                                LPCSTR lpszProxyUser, LPCSTR lpszProxyPassword,
                                LPCSTR lpszRemoteHost, UINT nTimeout) {
    return FtpProxyConnectExA(idProxyType, lpszProxyHost, nProxyPort, lpszProxyUser,
                              lpszProxyPassword, lpszRemoteHost, nTimeout, 0);
}

// The passwords go through NarrowSecret, as in the wide login functions, and the other texts
// through NarrowArg.
QNFAPI HCLIENT FtpProxyConnectExW(INT idProxyType, LPCWSTR lpszProxyHost, UINT nProxyPort,
                                  LPCWSTR lpszProxyUser, LPCWSTR lpszProxyPassword,
                                  LPCWSTR lpszRemoteHost, UINT nTimeout, DWORD dwOptions) {
    return FtpProxyConnectExA(idProxyType, NarrowArg(lpszProxyHost), nProxyPort,
                              NarrowArg(lpszProxyUser), NarrowSecret(lpszProxyPassword),
                              NarrowArg(lpszRemoteHost), nTimeout, dwOptions);
}

QNFAPI HCLIENT FtpProxyConnectW(INT idProxyType, LPCWSTR lpszProxyHost, UINT nProxyPort,
                                LPCWSTR lpszProxyUser, LPCWSTR lpszProxyPassword,
                                LPCWSTR lpszRemoteHost, UINT nTimeout) {
    return FtpProxyConnectExW(idProxyType, lpszProxyHost, nProxyPort, lpszProxyUser,
                              lpszProxyPassword, lpszRemoteHost, nTimeout, 0);
}

}  // extern "C"
