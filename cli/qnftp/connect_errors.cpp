#include "connect_errors.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>

#include "failure.h"
#include "hints.h"
#include "printable.h"
#include "session.h"
#include "status_line.h"

namespace qnftp {
namespace {

using Clock = std::chrono::steady_clock;

std::string ProtocolName(DWORD protocol) {
    switch (protocol) {
        case SECURITY_PROTOCOL_TLS12:
            return "TLS 1.2";
        case SECURITY_PROTOCOL_TLS13:
            return "TLS 1.3";
        case SECURITY_PROTOCOL_TLS11:
            return "TLS 1.1";
        case SECURITY_PROTOCOL_TLS1:
            return "TLS 1.0";
        default:
            return "an unknown protocol";
    }
}

std::string CipherName(DWORD cipher) {
    switch (cipher) {
        case SECURITY_CIPHER_AES:
            return "AES";
        case SECURITY_CIPHER_CHACHA20:
            return "ChaCha20-Poly1305";
        case SECURITY_CIPHER_DES3:
            return "3DES";
        default:
            return "an unknown cipher";
    }
}

std::string Text(LPCSTR text) {
    return text != nullptr && *text != '\0' ? Printable(text) : "(none)";
}

bool GetSecurity(HCLIENT client, SECURITYINFO& info) {
    info = SECURITYINFO{};
    info.dwSize = sizeof info;
    return FtpGetSecurityInformationA(client, &info) != 0;
}

std::string CertificateProblem(const SECURITYINFO& info, const std::string& host) {
    switch (info.dwCertStatus) {
        case SECURITY_CERTIFICATE_NOMATCH:
            return "the server's certificate is for another name than '" + host + "' (subject " +
                   Text(info.lpszCertSubject) + ")";
        case SECURITY_CERTIFICATE_UNTRUSTED:
            return "the server's certificate comes from an issuer that is not trusted (issuer " +
                   Text(info.lpszCertIssuer) + ")";
        case SECURITY_CERTIFICATE_EXPIRED:
            return "the server's certificate has expired or is not valid yet";
        case SECURITY_CERTIFICATE_REVOKED:
            return "the server's certificate has been revoked";
        default:
            return "the server's certificate could not be validated";
    }
}

std::string CertificateHint(const SECURITYINFO& info) {
    if (info.dwCertStatus == SECURITY_CERTIFICATE_UNTRUSTED) {
        return "; to trust a private CA, pass its certificate with --cacert FILE (--insecure "
               "goes on unchecked)";
    }
    if (info.dwCertStatus == SECURITY_CERTIFICATE_NOMATCH) {
        return "; connect by a name the certificate was issued for (--insecure goes on "
               "unchecked)";
    }
    return "";
}

DWORD FamilyFlags(const ConnectRequest& request) {
    switch (request.family) {
        case AddressFamily::kIpv4:
            return FTP_OPTION_IPV4_ONLY;
        case AddressFamily::kIpv6:
            return FTP_OPTION_IPV6_ONLY;
        default:
            return 0;
    }
}

const char* FamilyName(AddressFamily family) {
    return family == AddressFamily::kIpv6 ? "IPv6" : "IPv4";
}

// Every connection of a request, the probes too, goes the way the request says: through
// its network proxy when it has one.
HCLIENT Open(const ConnectRequest& request, DWORD flags, DWORD* proxyReply = nullptr) {
    if (request.proxy == nullptr)
        return FtpConnectExA(request.host.c_str(), request.port, request.timeout, flags);
    const ProxySetting& proxy = *request.proxy;
    FTPNETPROXY record{};
    record.dwSize = sizeof record;
    record.dwProxyType = proxy.type;
    record.dwFlags = proxy.flags;
    record.nProxyPort = proxy.port;
    record.lpszProxyHost = proxy.host.c_str();
    record.lpszProxyUser = proxy.user.empty() ? nullptr : proxy.user.c_str();
    record.lpszProxyPassword = proxy.has_password ? proxy.password.c_str() : nullptr;
    HCLIENT client =
        FtpConnectThroughA(request.host.c_str(), request.port, request.timeout, flags, &record);
    if (proxyReply != nullptr) *proxyReply = record.dwProxyReply;
    return client;
}

DWORD Flags(const ConnectRequest& request, bool unverified) {
    // EPSV and EPRT, MLSD and UTF-8 names wherever the server has them.
    DWORD flags = FTP_OPTION_USE_MLSD | FTP_OPTION_UTF8 | FamilyFlags(request);
    if (!request.no_epsv) flags |= FTP_OPTION_EXTENDED_PASSIVE;
    if (request.implicit_tls) flags |= FTP_OPTION_SECURE;
    // AUTH TLS: what today's servers expect (some refuse the library's default, TLS-P).
    if (request.explicit_tls) {
        flags |= FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH | FTP_OPTION_SECURE_AUTH_TLS;
    }
    if (unverified && (flags & FTP_OPTION_SECURE) != 0) flags |= FTP_OPTION_SECURE_UNVERIFIED;
    if (request.ccc) flags |= FTP_OPTION_CLEAR_CONTROL;
    return flags;
}

// A refused AUTH leaves no client to read its reply from: ask again on a plain connection,
// which sends nothing but AUTH and QUIT, to show the user what the server said.
std::string AuthReply(const ConnectRequest& request, int& code) {
    code = 0;
    HCLIENT probe = Open(request, FamilyFlags(request));
    if (probe == INVALID_CLIENT) return "";
    std::string reply;
    int result = FtpCommandA(probe, "AUTH", "TLS");
    if (result != FTP_ERROR || IsReplyError(FtpGetLastError())) {
        code = FtpGetResultCode(probe);
        reply = FormatReply(probe);
        std::size_t last_line = reply.rfind('\n');
        if (last_line != std::string::npos) reply.erase(0, last_line + 1);
    }
    FtpDisconnect(probe);
    return Printable(reply);
}

// The certificate check failed the connect; connect once more without it (nothing but the
// handshake and QUIT is sent) to tell a wrong name from an unknown issuer.
[[noreturn]] void FailCertificate(const ConnectRequest& request, const std::string& where) {
    SECURITYINFO info{};
    HCLIENT probe = Open(request, Flags(request, true));
    bool known = probe != INVALID_CLIENT && GetSecurity(probe, info);
    std::string message = "cannot connect to " + where + ": ";
    if (known) {
        message += CertificateProblem(info, request.host) + CertificateHint(info);
    } else {
        message += ErrorText(ERROR_FTP_SECURE_CERTIFICATE);
    }
    if (probe != INVALID_CLIENT) FtpDisconnect(probe);
    throw Failure(kExitTls, message);
}

// A name (or an address) that gave nothing to connect to, with -4 or -6 or without.
std::string WhyNotResolved(const ConnectRequest& request) {
    std::string host = Printable(request.host);
    if (request.family == AddressFamily::kAny)
        return "the host name '" + host + "' does not resolve";
    const char* wanted = FamilyName(request.family);
    const char* other = FamilyName(request.family == AddressFamily::kIpv6 ? AddressFamily::kIpv4
                                                                          : AddressFamily::kIpv6);
    std::string option = request.family == AddressFamily::kIpv6 ? "-6" : "-4";
    in6_addr v6{};
    in_addr v4{};
    if (::inet_pton(AF_INET6, request.host.c_str(), &v6) == 1 ||
        ::inet_pton(AF_INET, request.host.c_str(), &v4) == 1) {
        return "'" + host + "' is an " + other + " address, but " + option + " asks for " + wanted;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    bool resolves = ::getaddrinfo(request.host.c_str(), nullptr, &hints, &list) == 0;
    if (list != nullptr) ::freeaddrinfo(list);
    if (!resolves) return "the host name '" + host + "' does not resolve";
    return "the host name '" + host + "' has no " + wanted + " address (" + option + ")";
}

// The address the client's control connection went to; false when it has none.
bool PeerOf(HCLIENT client, sockaddr_storage& peer) {
    peer = sockaddr_storage{};
    socklen_t length = sizeof peer;
    return ::getpeername(FtpGetSocket(client), reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

// "127.0.0.1 port 21" or "[::1] port 21": where the control connection went.
std::string PeerText(HCLIENT client) {
    sockaddr_storage peer;
    if (!PeerOf(client, peer)) return "";
    char text[INET6_ADDRSTRLEN] = "";
    unsigned port = 0;
    if (peer.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
        return std::string("[") + text + "] port " + std::to_string(port);
    }
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
    return std::string(text) + " port " + std::to_string(port);
}

// A failure of the proxy itself, told with the proxy's own reply; other failures are left
// to Explain.
void ExplainProxy(const ConnectRequest& request, const std::string& where, DWORD error,
                  DWORD reply) {
    if (request.proxy == nullptr) return;
    std::string head =
        "cannot connect to " + where + " through the " + request.proxy->Describe() + ": ";
    std::string code = reply != 0 ? " (proxy reply " + std::to_string(reply) + ")" : "";
    switch (error) {
        case ERROR_FTP_NETPROXY_CONNECT:
            throw Failure(kExitConnection, head + "the proxy cannot be reached");
        case ERROR_FTP_NETPROXY_AUTH:
            throw Failure(kExitLogin,
                          head + "the proxy refused the credentials, or wants some" + code);
        case ERROR_FTP_NETPROXY_REFUSED:
            throw Failure(kExitConnection,
                          head + "the proxy would not or could not reach the server" + code);
        case ERROR_FTP_NETPROXY_PROTOCOL:
            throw Failure(
                kExitConnection,
                head + "the proxy broke off or answered what its protocol does not allow");
        default:
            return;
    }
}

[[noreturn]] void Explain(const ConnectRequest& request, const std::string& where, DWORD error,
                          Clock::duration elapsed) {
    std::string head = "cannot connect to " + where + ": ";
    // A wait that ran for the whole time-out: nothing (or nothing more) came.
    bool waited_out =
        elapsed + std::chrono::milliseconds(500) >= std::chrono::seconds(request.timeout);
    std::string seconds = std::to_string(request.timeout) + " s";
    switch (error) {
        case ERROR_FTP_HOSTNAME:
            throw Failure(kExitConnection, head + WhyNotResolved(request));
        case ERROR_FTP_CONNECT: {
            if (waited_out) throw Failure(kExitConnection, head + "no answer within " + seconds);
            // The library does not tell refused from unreachable: a connection of our own does.
            std::string why = WhyRefused(request);
            throw Failure(
                kExitConnection,
                head + (why.empty() ? "connection refused (or the host is unreachable)" : why));
        }
        case ERROR_FTP_SECURE_CERTIFICATE:
            FailCertificate(request, where);
        case ERROR_FTP_TLS_NEGOTIATION_FAILED:
        case ERROR_FTP_SECURE_INITIALIZE:
        case ERROR_FTP_SECURE_CONTEXT:
        case ERROR_FTP_SECURE_CREDENTIALS:
            throw Failure(kExitTls, head + "the TLS handshake failed: " + ErrorText(error));
        default:
            break;
    }
    if (waited_out &&
        (error == ERROR_FTP_SERVICE || error == ERROR_FTP_TIMEOUT || error == ERROR_FTP_READ)) {
        throw Failure(kExitConnection, head + "the server sent no greeting within " + seconds);
    }
    if (request.explicit_tls && (error == ERROR_FTP_SERVICE || IsReplyError(error))) {
        int code = 0;
        std::string reply = AuthReply(request, code);
        if (code != FTP_REPLY_SSL_ENABLED) {
            throw Failure(kExitTls, head + "the server does not offer TLS" +
                                        (reply.empty() ? std::string(" (AUTH TLS refused)")
                                                       : " (AUTH TLS answered: " + reply + ")"));
        }
        throw Failure(kExitTls, head + "the TLS set-up failed: " + ErrorText(error));
    }
    if (error == ERROR_FTP_SERVICE) {
        throw Failure(kExitConnection,
                      head + "the server did not greet with 220 (it may be busy or closed)");
    }
    throw Failure(ExitCodeForError(error), head + ErrorText(error));
}

}  // namespace

bool OverIpv6(HCLIENT client) {
    sockaddr_storage peer;
    return PeerOf(client, peer) && peer.ss_family == AF_INET6;
}

std::string DescribeSecurity(const SECURITYINFO& info) {
    std::string text = ProtocolName(info.dwProtocol) + ", " + CipherName(info.dwCipher);
    if (info.dwCipherStrength != 0) {
        // Appended piece by piece: GCC 12's -Wrestrict misfires on " " + to_string(...) at -O3.
        text += ' ';
        text += std::to_string(info.dwCipherStrength);
        text += "-bit";
    }
    text += "; certificate subject " + Text(info.lpszCertSubject) + ", issuer " +
            Text(info.lpszCertIssuer);
    return text;
}

HCLIENT ConnectOrExplain(const ConnectRequest& request, const Trace& trace) {
    bool secure = request.implicit_tls || request.explicit_tls;
    unsigned shown_port =
        request.port != 0 ? request.port : (request.implicit_tls ? IPPORT_FTPS : IPPORT_FTP);
    bool ipv6_literal = request.host.find(':') != std::string::npos;
    std::string where =
        (ipv6_literal ? "[" + Printable(request.host) + "]" : Printable(request.host)) + " port " +
        std::to_string(shown_port);
    trace.Note("connecting to " + where +
               (request.family == AddressFamily::kAny
                    ? ""
                    : std::string(" over ") + FamilyName(request.family) + " only") +
               (request.implicit_tls   ? " (implicit TLS)"
                : request.explicit_tls ? " (explicit TLS: AUTH TLS after the greeting)"
                                       : ""));
    if (request.proxy != nullptr) trace.Note("through the " + request.proxy->Describe());
    Clock::time_point start = Clock::now();
    DWORD proxyReply = 0;
    HCLIENT client = Open(request, Flags(request, request.insecure), &proxyReply);
    if (client == INVALID_CLIENT) {
        DWORD error = FtpGetLastError();
        ExplainProxy(request, where, error, proxyReply);
        Explain(request, where, error, Clock::now() - start);
    }
    DWORD error = FtpGetLastError();
    if (trace.enabled()) {
        std::string peer = PeerText(client);
        if (!peer.empty())
            trace.Note((request.proxy != nullptr ? "connected to the proxy at " : "connected to ") +
                       peer + (request.proxy != nullptr ? ", tunnel to " + where + " open" : ""));
    }
    if (!secure) return client;
    SECURITYINFO info{};
    if (GetSecurity(client, info)) {
        trace.Note(DescribeSecurity(info));
        if (error == ERROR_FTP_SECURE_CERTIFICATE ||
            info.dwCertStatus != SECURITY_CERTIFICATE_VALID) {
            PrintLine("qnftp: warning: " + CertificateProblem(info, request.host) +
                      "; going on unchecked (--insecure)");
        }
    }
    return client;
}

}  // namespace qnftp
