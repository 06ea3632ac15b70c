#include "support/real_servers.h"

#include <cstdlib>
#include <string>

#include "support/server_script.h"
#ifdef _WIN32
#include "support/test_pki.h"
#endif

namespace qnf::test {
namespace {

// A variable that is set but empty counts as unset.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

std::string BinaryOf(ServerKind kind) {
    std::string servers = EnvOr("QNF_SERVERS_DIR", "/opt/qnf-servers");
    switch (kind) {
        case ServerKind::kVsftpd:
            return "/usr/sbin/vsftpd";
        case ServerKind::kPureFtpd:
            return servers + "/pure-ftpd/usr/sbin/pure-ftpd";
        case ServerKind::kProftpd:
            return servers + "/proftpd/usr/sbin/proftpd";
        case ServerKind::kFtpProxy:
            return "/usr/sbin/ftp-proxy";
        case ServerKind::kSocks5:
        case ServerKind::kSocks5Auth:
            return "/usr/sbin/danted";
        case ServerKind::kHttpProxy:
            return "/usr/bin/tinyproxy";
    }
    return "";
}

// Nothing is special to the shell inside single quotes except the quote itself, which closes the
// string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

const char* ServerName(ServerKind kind) {
    switch (kind) {
        case ServerKind::kVsftpd:
            return "vsftpd";
        case ServerKind::kPureFtpd:
            return "pureftpd";
        case ServerKind::kProftpd:
            return "proftpd";
        case ServerKind::kFtpProxy:
            return "ftpproxy";
        case ServerKind::kSocks5:
            return "socks5";
        case ServerKind::kSocks5Auth:
            return "socks5auth";
        case ServerKind::kHttpProxy:
            return "httpproxy";
    }
    return "?";
}

const char* TlsName(Tls tls) {
    switch (tls) {
        case Tls::kNone:
            return "plain";
        case Tls::kExplicit:
            return "explicit";
        case Tls::kImplicit:
            return "implicit";
    }
    return "?";
}

bool RealServersRequired() {
    // Whatever is not "0" or empty turns this on, even "no".
    return EnvOr("QNF_REQUIRE_REAL_SERVERS", "0") != "0";
}

std::optional<std::string> RealServer::Unavailable(ServerKind kind, Tls tls, const std::string&,
                                                   const ClientCertificates& clients) {
    std::string name = ServerName(kind);
    if (auto why = server_script::Unavailable(name, BinaryOf(kind))) return why;
    if (kind == ServerKind::kFtpProxy && tls != Tls::kNone)
        return "ftp-proxy speaks plain FTP only";
    bool networkProxy = kind == ServerKind::kSocks5 || kind == ServerKind::kSocks5Auth ||
                        kind == ServerKind::kHttpProxy;
    if (networkProxy && tls != Tls::kNone) return name + " takes no TLS of its own";
    if (kind == ServerKind::kPureFtpd && tls == Tls::kImplicit) {
        return "pure-ftpd as built by Debian has no implicit TLS";
    }
    if (!clients.ca_file.empty() && (kind == ServerKind::kPureFtpd || tls == Tls::kNone)) {
        return name + " " + TlsName(tls) + " is not set up to ask for client certificates";
    }
    return std::nullopt;
}

bool RealServer::Start(ServerKind kind, Tls tls, const std::string& cert_host,
                       const ClientCertificates& clients) {
    Stop();
    error_.clear();
    std::string command =
        kind == ServerKind::kSocks5Auth ? "socks5 --proxy-auth" : ServerName(kind);
    if (tls != Tls::kNone) command += std::string(" --tls ") + TlsName(tls);
    if (!cert_host.empty()) command += " --cert-host " + Quoted(cert_host);
    if (ipv6_) command += " --ipv6";
    if (perAddress_ > 0) command += " --per-address " + std::to_string(perAddress_);
    if (logConnections_) command += " --log-connections";
    if (allowCcc_) command += " --allow-ccc";
    if (!timeZone_.empty()) command += " --tz " + Quoted(timeZone_);
#ifdef _WIN32
    if (tls != Tls::kNone && !ownCa_) command += " --ca " + Quoted(TheProcessCa().file);
#endif
    if (!clients.ca_file.empty()) {
        command += " --client-ca " + Quoted(clients.ca_file);
        if (clients.required) command += " --client-cert-required";
    }
    bool started = server_script::Start(ServerName(kind), command, &values_, &error_);
    dir_ = values_["DIR"];
    if (!started || port() == 0) {
        if (error_.empty()) error_ = std::string(ServerName(kind)) + " did not start";
        Stop();
        return false;
    }
    return true;
}

void RealServer::Stop() {
    if (dir_.empty()) return;
    server_script::Stop(dir_);
    dir_.clear();
    values_.clear();
}

std::string RealServer::Value(const std::string& key, const std::string& fallback) const {
    auto found = values_.find(key);
    return found != values_.end() ? found->second : fallback;
}

}  // namespace qnf::test
