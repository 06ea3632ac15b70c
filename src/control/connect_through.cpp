// FtpConnectThrough and FtpProxyConnectThrough: the connect functions with a
// network proxy beneath every connection of the client.
#include <cstring>

#include "control/connect_steps.h"
#include "control/proxy_steps.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"
#include "net/reach.h"
#include "platform/kernel.h"

namespace qnf {
namespace {

constexpr std::uint16_t kSocksPort = 1080;
constexpr std::uint16_t kHttpProxyPort = 8080;

// Text for the proxy: at most 255 bytes (SOCKS5 counts them in one byte),
// and no line end (an HTTP request header must not be split).
bool CopyProxyText(char (&field)[kProxyTextWidth], const char* text) {
    if (text == nullptr) text = "";
    std::size_t length = std::strlen(text);
    if (length >= kProxyTextWidth || std::strpbrk(text, "\r\n") != nullptr) return false;
    std::memcpy(field, text, length + 1);
    return true;
}

// The caller's record as the library keeps it; false for a record it
// cannot take (ERROR_FTP_PARAMETER is then set).
bool TakeProxy(const FTPNETPROXY& in, const char* host, const char* user, const char* password,
               NetProxy* out) {
    bool known = in.dwProxyType == FTP_NETPROXY_SOCKS5 || in.dwProxyType == FTP_NETPROXY_HTTP;
    bool ok = known && (in.dwFlags & ~static_cast<DWORD>(FTP_NETPROXY_REMOTE_NAMES)) == 0 &&
              in.nProxyPort <= 0xFFFF && host != nullptr && host[0] != '\0' &&
              CopyProxyText(out->host, host) && CopyProxyText(out->user, user) &&
              CopyProxyText(out->password, password);
    // Basic authentication cannot carry a user name with a colon.
    if (ok && in.dwProxyType == FTP_NETPROXY_HTTP && std::strchr(out->user, ':') != nullptr)
        ok = false;
    if (!ok) {
        platform::SecureZeroMemory(out->password, sizeof out->password);
        SetLastError(ERROR_FTP_PARAMETER);
        return false;
    }
    out->type = in.dwProxyType;
    out->flags = in.dwFlags;
    std::uint16_t defaultPort = in.dwProxyType == FTP_NETPROXY_SOCKS5 ? kSocksPort : kHttpProxyPort;
    out->port = in.nProxyPort != 0 ? static_cast<std::uint16_t>(in.nProxyPort) : defaultPort;
    return true;
}

}  // namespace

std::vector<SocketAddress> ResolveProxyAddresses(FtpClient* client, const NetProxy& proxy,
                                                 const char* hostName, std::uint16_t port,
                                                 DWORD options) {
    ReachState* reach = ReachOf(client);
    if (reach == nullptr) return {};
    reach->proxy = proxy;
    reach->targetPort = port;
    bool remoteNames =
        proxy.type == FTP_NETPROXY_HTTP || (proxy.flags & FTP_NETPROXY_REMOTE_NAMES) != 0;
    if (remoteNames) {
        if (std::strlen(hostName) >= sizeof reach->target) {
            SetLastError(ERROR_FTP_HOSTNAME);
            return {};
        }
        CopyText(reach->target, sizeof reach->target, hostName);
    } else {
        std::vector<SocketAddress> server = ResolveServerAddresses(hostName, port);
        if (server.empty()) return {};
        CopyText(reach->target, sizeof reach->target, server.front().Text().c_str());
    }
    return ResolveServerAddresses(proxy.host, proxy.port, FamiliesFromOptions(options));
}

}  // namespace qnf

using namespace qnf;

namespace {

HCLIENT Through(const FTPNETPROXY* lpProxy, const char* host, const char* user,
                const char* password, DWORD* reply, auto connect) {
    if (lpProxy != nullptr && lpProxy->dwSize != sizeof(FTPNETPROXY)) {
        qnf::SetLastError(ERROR_FTP_PARAMETER);
        return INVALID_CLIENT;
    }
    if (lpProxy == nullptr || lpProxy->dwProxyType == FTP_NETPROXY_NONE) return connect(nullptr);
    NetProxy proxy;
    if (!TakeProxy(*lpProxy, host, user, password, &proxy)) return INVALID_CLIENT;
    ForgetThreadProxyReply();
    HCLIENT hClient = connect(&proxy);
    platform::SecureZeroMemory(proxy.password, sizeof proxy.password);
    *reply = ThreadProxyReply();
    return hClient;
}

}  // namespace

extern "C" {

QNFAPI HCLIENT FtpConnectThroughA(LPCSTR lpszHostName, UINT nRemotePort, UINT nTimeout,
                                  DWORD dwOptions, LPFTPNETPROXY lpProxy) {
    DWORD ignored = 0;
    return Through(lpProxy, lpProxy ? lpProxy->lpszProxyHost : nullptr,
                   lpProxy ? lpProxy->lpszProxyUser : nullptr,
                   lpProxy ? lpProxy->lpszProxyPassword : nullptr,
                   lpProxy ? &lpProxy->dwProxyReply : &ignored, [&](const NetProxy* proxy) {
                       return ConnectClient(lpszHostName, nRemotePort, nTimeout, dwOptions, proxy);
                   });
}

QNFAPI HCLIENT FtpProxyConnectThroughA(INT idProxyType, LPCSTR lpszProxyHost, UINT nProxyPort,
                                       LPCSTR lpszProxyUser, LPCSTR lpszProxyPassword,
                                       LPCSTR lpszRemoteHost, UINT nTimeout, DWORD dwOptions,
                                       LPFTPNETPROXY lpProxy) {
    DWORD ignored = 0;
    return Through(lpProxy, lpProxy ? lpProxy->lpszProxyHost : nullptr,
                   lpProxy ? lpProxy->lpszProxyUser : nullptr,
                   lpProxy ? lpProxy->lpszProxyPassword : nullptr,
                   lpProxy ? &lpProxy->dwProxyReply : &ignored, [&](const NetProxy* proxy) {
                       return ProxyConnectClient(idProxyType, lpszProxyHost, nProxyPort,
                                                 lpszProxyUser, lpszProxyPassword, lpszRemoteHost,
                                                 nTimeout, dwOptions, proxy);
                   });
}

// The wide record's texts in UTF-8, in a narrow record the A form reads.
struct NarrowProxy {
    explicit NarrowProxy(const FTPNETPROXYW* in)
        : host(in ? in->lpszProxyHost : nullptr),
          user(in ? in->lpszProxyUser : nullptr),
          password(in ? in->lpszProxyPassword : nullptr) {
        if (in == nullptr) return;
        record.dwSize = in->dwSize == sizeof(FTPNETPROXYW) ? sizeof(FTPNETPROXY) : 0;
        record.dwProxyType = in->dwProxyType;
        record.dwFlags = in->dwFlags;
        record.nProxyPort = in->nProxyPort;
        record.lpszProxyHost = host;
        record.lpszProxyUser = user;
        record.lpszProxyPassword = password;
    }
    FTPNETPROXY* get(const FTPNETPROXYW* in) { return in ? &record : nullptr; }

    NarrowArg host;
    NarrowArg user;
    NarrowSecret password;
    FTPNETPROXY record{};
};

QNFAPI HCLIENT FtpConnectThroughW(LPCWSTR lpszHostName, UINT nRemotePort, UINT nTimeout,
                                  DWORD dwOptions, LPFTPNETPROXYW lpProxy) {
    NarrowProxy proxy(lpProxy);
    HCLIENT hClient = FtpConnectThroughA(NarrowArg(lpszHostName), nRemotePort, nTimeout, dwOptions,
                                         proxy.get(lpProxy));
    if (lpProxy != nullptr) lpProxy->dwProxyReply = proxy.record.dwProxyReply;
    return hClient;
}

QNFAPI HCLIENT FtpProxyConnectThroughW(INT idProxyType, LPCWSTR lpszProxyHost, UINT nProxyPort,
                                       LPCWSTR lpszProxyUser, LPCWSTR lpszProxyPassword,
                                       LPCWSTR lpszRemoteHost, UINT nTimeout, DWORD dwOptions,
                                       LPFTPNETPROXYW lpProxy) {
    NarrowProxy proxy(lpProxy);
    HCLIENT hClient =
        FtpProxyConnectThroughA(idProxyType, NarrowArg(lpszProxyHost), nProxyPort,
                                NarrowArg(lpszProxyUser), NarrowSecret(lpszProxyPassword),
                                NarrowArg(lpszRemoteHost), nTimeout, dwOptions, proxy.get(lpProxy));
    if (lpProxy != nullptr) lpProxy->dwProxyReply = proxy.record.dwProxyReply;
    return hClient;
}

QNFAPI INT FtpGetNetProxyReply(HCLIENT hClient) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    return static_cast<INT>(ReachView(client).lastReply);
}

}  // extern "C"
