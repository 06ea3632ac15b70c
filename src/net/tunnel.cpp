#include "net/tunnel.h"

#include <cstring>
#include <string>

#include "frame/errors.h"
#include "frame/handles.h"
#include "net/secret_send.h"
#include "net/sockets.h"
#include "platform/kernel.h"

namespace qnf {
namespace {

// The longest proxy reply header read before it counts as garbage.
constexpr std::size_t kLongestHttpHeader = 8192;

// The exchange's own clock: every wait gets what is left of one time-out.
class Exchange {
  public:
    Exchange(HCLIENT hClient, SOCKET s, const WaitRules& rules) : hClient_(hClient), s_(s) {
        rules_ = rules;
        FtpClient* client = GetClientRecord(hClient);
        std::uint32_t seconds = client != nullptr ? client->timeout : 0;
        seconds_ = seconds != 0 ? seconds : kDefaultTimeout;
        start_ = platform::TickCount();
    }

    // All of `data`, or 0 with the error set.
    int Send(const char* data, std::size_t size) {
        while (size > 0) {
            int n = net::send(s_, data, static_cast<int>(size), 0);
            if (n > 0) {
                data += n;
                size -= static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && net::WSAGetLastError() != ws::WSAEWOULDBLOCK)
                return FailZero(ERROR_FTP_NETPROXY_PROTOCOL);
            if (!Wait(WaitDirection::kWrite)) return 0;
        }
        return 1;
    }

    // Exactly `size` bytes, or 0 with the error set (a proxy that closes
    // before it has answered breaks the protocol).
    int Receive(void* into, std::size_t size) {
        auto* to = static_cast<char*>(into);
        while (size > 0) {
            int n = net::recv(s_, to, static_cast<int>(size), 0);
            if (n > 0) {
                to += n;
                size -= static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0 || net::WSAGetLastError() != ws::WSAEWOULDBLOCK)
                return FailZero(ERROR_FTP_NETPROXY_PROTOCOL);
            if (!Wait(WaitDirection::kRead)) return 0;
        }
        return 1;
    }

  private:
    int Wait(WaitDirection direction) {
        std::uint32_t spent = (platform::TickCount() - start_) / 1000;
        if (spent >= seconds_) return FailZero(rules_.timeoutError);
        WaitRules rules = rules_;
        rules.fixedSeconds = seconds_ - spent;
        FtpClient* client = GetClientRecord(hClient_);
        if (client == nullptr) return 0;
        return WaitForSocket(*client, s_, direction, rules) == WaitResult::kReady ? 1 : 0;
    }

    HCLIENT hClient_;
    SOCKET s_;
    WaitRules rules_;
    std::uint32_t seconds_;
    std::uint32_t start_;
};

constexpr WaitRules kProxyWait{.timeoutError = ERROR_FTP_TIMEOUT,
                               .failureError = ERROR_FTP_NETPROXY_PROTOCOL};

// ---- SOCKS5 -------------------------------------------------------------

constexpr unsigned char kSocksVersion = 5;
constexpr unsigned char kNoAuthentication = 0;
constexpr unsigned char kUserPassword = 2;
constexpr unsigned char kNoAcceptableMethod = 0xFF;
constexpr unsigned char kUserPasswordVersion = 1;
constexpr unsigned char kCommandConnect = 1;
constexpr unsigned char kCommandBind = 2;
constexpr unsigned char kAddressIpv4 = 1;
constexpr unsigned char kAddressName = 3;
constexpr unsigned char kAddressIpv6 = 4;

int SocksFail(DWORD* reply, unsigned value, DWORD error) {
    *reply = value;
    return FailZero(error);
}

int SocksAuthenticate(Exchange& x, const NetProxy& proxy, DWORD* reply) {
    const bool withUser = proxy.user[0] != '\0';
    std::string hello{static_cast<char>(kSocksVersion), static_cast<char>(withUser ? 2 : 1),
                      static_cast<char>(kNoAuthentication)};
    if (withUser) hello += static_cast<char>(kUserPassword);
    if (!x.Send(hello.data(), hello.size())) return 0;
    unsigned char chosen[2];
    if (!x.Receive(chosen, sizeof chosen)) return 0;
    if (chosen[0] != kSocksVersion) return SocksFail(reply, 0, ERROR_FTP_NETPROXY_PROTOCOL);
    if (chosen[1] == kNoAcceptableMethod) return SocksFail(reply, 0, ERROR_FTP_NETPROXY_AUTH);
    if (chosen[1] == kNoAuthentication) return 1;
    if (chosen[1] != kUserPassword || !withUser)
        return SocksFail(reply, 0, ERROR_FTP_NETPROXY_PROTOCOL);

    std::size_t userLength = std::strlen(proxy.user);
    std::size_t passwordLength = std::strlen(proxy.password);
    std::string login;
    login += static_cast<char>(kUserPasswordVersion);
    login += static_cast<char>(userLength);
    login.append(proxy.user, userLength);
    login += static_cast<char>(passwordLength);
    login.append(proxy.password, passwordLength);
    int sent;
    {
        net::SecretSend secret;
        sent = x.Send(login.data(), login.size());
    }
    platform::SecureZeroMemory(login.data(), login.size());
    if (!sent) return 0;
    unsigned char status[2];
    if (!x.Receive(status, sizeof status)) return 0;
    if (status[0] != kUserPasswordVersion) return SocksFail(reply, 0, ERROR_FTP_NETPROXY_PROTOCOL);
    if (status[1] != 0) return SocksFail(reply, status[1], ERROR_FTP_NETPROXY_AUTH);
    return 1;
}

// The request's address: a numeric address as such, anything else as a
// name for the proxy to resolve.
bool AppendSocksAddress(std::string* request, const char* host, std::uint16_t port) {
    SocketAddress numeric;
    if (ParseNumericAddress(host, &numeric)) {
        if (numeric.IsIpv6()) {
            *request += static_cast<char>(kAddressIpv6);
            request->append(reinterpret_cast<const char*>(&numeric.v6.sin6_addr), 16);
        } else {
            *request += static_cast<char>(kAddressIpv4);
            request->append(reinterpret_cast<const char*>(&numeric.v4.sin_addr), 4);
        }
    } else {
        std::size_t length = std::strlen(host);
        if (length == 0 || length > 255) return false;
        *request += static_cast<char>(kAddressName);
        *request += static_cast<char>(length);
        request->append(host, length);
    }
    *request += static_cast<char>(port >> 8);
    *request += static_cast<char>(port & 0xFF);
    return true;
}

// One reply of a request: VER REP RSV ATYP ADDR PORT. A name in the reply
// (allowed, rarely sent) leaves `*address` empty.
int ReadSocksReply(Exchange& x, SocketAddress* address, DWORD* reply) {
    unsigned char head[4];
    if (!x.Receive(head, sizeof head)) return 0;
    if (head[0] != kSocksVersion) return SocksFail(reply, 0, ERROR_FTP_NETPROXY_PROTOCOL);
    *reply = head[1];
    if (head[1] != 0) return FailZero(ERROR_FTP_NETPROXY_REFUSED);
    unsigned char body[256 + 2];
    std::size_t length;
    switch (head[3]) {
        case kAddressIpv4:
            length = 4;
            break;
        case kAddressIpv6:
            length = 16;
            break;
        case kAddressName: {
            unsigned char nameLength;
            if (!x.Receive(&nameLength, 1)) return 0;
            length = nameLength;
            break;
        }
        default:
            return FailZero(ERROR_FTP_NETPROXY_PROTOCOL);
    }
    if (!x.Receive(body, length + 2)) return 0;
    auto port = static_cast<std::uint16_t>(body[length] << 8 | body[length + 1]);
    *address = SocketAddress();
    if (head[3] == kAddressIpv4) {
        std::uint32_t ip;
        std::memcpy(&ip, body, 4);
        *address = SocketAddress::FromIpv4(ip, port);
    } else if (head[3] == kAddressIpv6) {
        address->v6.sin6_family = ws::AF_INET6;
        std::memcpy(&address->v6.sin6_addr, body, 16);
        address->length = sizeof address->v6;
        address->SetPort(port);
    }
    return 1;
}

int SocksRequest(HCLIENT hClient, SOCKET s, const NetProxy& proxy, unsigned char command,
                 const char* host, std::uint16_t port, SocketAddress* bound, DWORD* reply) {
    Exchange x(hClient, s, kProxyWait);
    if (!SocksAuthenticate(x, proxy, reply)) return 0;
    std::string request{static_cast<char>(kSocksVersion), static_cast<char>(command), 0};
    if (!AppendSocksAddress(&request, host, port)) return FailZero(ERROR_FTP_HOSTNAME);
    if (!x.Send(request.data(), request.size())) return 0;
    return ReadSocksReply(x, bound, reply);
}

// ---- HTTP CONNECT ------------------------------------------------------

std::string Base64(const std::string& in) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        std::uint32_t v = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
        if (i + 2 < in.size()) v |= static_cast<unsigned char>(in[i + 2]);
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < in.size() ? kDigits[(v >> 6) & 63] : '=';
        out += i + 2 < in.size() ? kDigits[v & 63] : '=';
    }
    return out;
}

// "host:port", an IPv6 address in brackets.
std::string Authority(const char* host, std::uint16_t port) {
    std::string text = std::strchr(host, ':') != nullptr ? "[" + std::string(host) + "]" : host;
    return text + ":" + std::to_string(port);
}

// The status line's code, or -1 when it is not one.
int StatusCode(const std::string& header) {
    if (header.compare(0, 7, "HTTP/1.") != 0 || header.size() < 12 || header[8] != ' ') return -1;
    int code = 0;
    for (std::size_t i = 9; i < 12; ++i) {
        if (header[i] < '0' || header[i] > '9') return -1;
        code = code * 10 + (header[i] - '0');
    }
    return code;
}

int HttpConnect(HCLIENT hClient, SOCKET s, const NetProxy& proxy, const char* host,
                std::uint16_t port, DWORD* reply) {
    Exchange x(hClient, s, kProxyWait);
    std::string authority = Authority(host, port);
    std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
    // A trace shows the request up to the credentials.
    int maskFrom = -1;
    if (proxy.user[0] != '\0') {
        std::string credentials = std::string(proxy.user) + ":" + proxy.password;
        request += "Proxy-Authorization: Basic ";
        maskFrom = static_cast<int>(request.size());
        request += Base64(credentials) + "\r\n";
        platform::SecureZeroMemory(credentials.data(), credentials.size());
    }
    request += "\r\n";
    int sent;
    if (maskFrom >= 0) {
        net::SecretSend mask(request.data(), static_cast<int>(request.size()), maskFrom);
        sent = x.Send(request.data(), request.size());
    } else {
        sent = x.Send(request.data(), request.size());
    }
    platform::SecureZeroMemory(request.data(), request.size());
    if (!sent) return 0;

    // A byte at a time: what follows the header is already the server's.
    std::string header;
    while (header.size() < 4 || header.compare(header.size() - 4, 4, "\r\n\r\n") != 0) {
        if (header.size() >= kLongestHttpHeader) return FailZero(ERROR_FTP_NETPROXY_PROTOCOL);
        char c;
        if (!x.Receive(&c, 1)) return 0;
        header += c;
    }
    int code = StatusCode(header);
    if (code < 0) return FailZero(ERROR_FTP_NETPROXY_PROTOCOL);
    *reply = static_cast<DWORD>(code);
    if (code == 407) return FailZero(ERROR_FTP_NETPROXY_AUTH);
    if (code < 200 || code > 299) return FailZero(ERROR_FTP_NETPROXY_REFUSED);
    return 1;
}

}  // namespace

int OpenTunnel(HCLIENT hClient, SOCKET s, const NetProxy& proxy, const char* host,
               std::uint16_t port, DWORD* reply) {
    *reply = 0;
    if (proxy.type == FTP_NETPROXY_HTTP) return HttpConnect(hClient, s, proxy, host, port, reply);
    SocketAddress bound;
    return SocksRequest(hClient, s, proxy, kCommandConnect, host, port, &bound, reply);
}

int RequestBind(HCLIENT hClient, SOCKET s, const NetProxy& proxy, const char* host,
                std::uint16_t port, SocketAddress* bound, DWORD* reply) {
    *reply = 0;
    if (proxy.type != FTP_NETPROXY_SOCKS5) return FailZero(ERROR_FTP_NETPROXY_ACTIVE);
    return SocksRequest(hClient, s, proxy, kCommandBind, host, port, bound, reply);
}

int AwaitBoundPeer(HCLIENT hClient, SOCKET s, SocketAddress* peer, DWORD* reply) {
    Exchange x(hClient, s, kAcceptWait);
    return ReadSocksReply(x, peer, reply);
}

}  // namespace qnf
