#include "support/real_servers.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace qnf::test {
namespace fs = std::filesystem;
namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

std::string Script() {
    // This file sits in tests/support/; the script in scripts/ of the same tree.
    return EnvOr(
        "QNF_FTP_SERVERS",
        (fs::path(__FILE__).parent_path() / "../../scripts/ftp-servers").lexically_normal());
}

std::string StateDir() {
    return EnvOr("QNF_FTP_STATE", "/tmp/qnf-ftp-servers");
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

// Runs a shell command line; returns its standard output, and its exit status in *status.
std::string Run(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return output;
    }
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    *status = pclose(pipe);
    return output;
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Servers whose test program died (a crash, a kill) are stopped before new ones start.
void SweepStaleServersOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        int status = 0;
        Run(Quoted(Script()) + " cleanup 2>/dev/null", &status);
    });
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
    return EnvOr("QNF_REQUIRE_REAL_SERVERS", "0") != "0";
}

std::optional<std::string> RealServer::Unavailable(ServerKind kind, Tls tls, const std::string&,
                                                   const ClientCertificates& clients) {
    std::string name = ServerName(kind);
    if (access(BinaryOf(kind).c_str(), X_OK) != 0) {
        return name + " is not installed (" + BinaryOf(kind) + "): run scripts/install-deps";
    }
    if (access(Script().c_str(), X_OK) != 0) return "no server script at " + Script();
    if (geteuid() != 0) return name + " tests need root (a system user, privileged servers)";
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
    SweepStaleServersOnce();
    std::error_code ignored;
    fs::create_directories(StateDir(), ignored);
    std::string pattern = StateDir() + "/" + ServerName(kind) + ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot create a directory like " + pattern;
        return false;
    }
    dir_ = pattern;

    std::string command = Quoted(Script()) + " start ";
    command += kind == ServerKind::kSocks5Auth ? "socks5 --proxy-auth" : ServerName(kind);
    if (tls != Tls::kNone) command += std::string(" --tls ") + TlsName(tls);
    if (!cert_host.empty()) command += " --cert-host " + Quoted(cert_host);
    if (ipv6_) command += " --ipv6";
    if (perAddress_ > 0) command += " --per-address " + std::to_string(perAddress_);
    if (logConnections_) command += " --log-connections";
    if (allowCcc_) command += " --allow-ccc";
    if (!clients.ca_file.empty()) {
        command += " --client-ca " + Quoted(clients.ca_file);
        if (clients.required) command += " --client-cert-required";
    }
    command += " --owner " + std::to_string(getpid()) + " " + Quoted(dir_);
    command += " 2>" + Quoted(dir_ + "/start.err");
    int status = 0;
    std::istringstream lines(Run(command, &status));
    for (std::string line; std::getline(lines, line);) {
        std::size_t equals = line.find('=');
        if (equals != std::string::npos) values_[line.substr(0, equals)] = line.substr(equals + 1);
    }
    if (status != 0 || port() == 0) {
        error_ = std::string(ServerName(kind)) + " did not start: " + ReadFile(dir_ + "/start.err");
        Stop();
        return false;
    }
    return true;
}

void RealServer::Stop() {
    if (dir_.empty()) return;
    int status = 0;
    Run(Quoted(Script()) + " stop " + Quoted(dir_) + " 2>/dev/null", &status);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    dir_.clear();
    values_.clear();
}

std::string RealServer::Value(const std::string& key, const std::string& fallback) const {
    auto found = values_.find(key);
    return found != values_.end() ? found->second : fallback;
}

}  // namespace qnf::test
