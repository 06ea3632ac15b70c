// Real FTP servers (vsftpd, pure-ftpd, proftpd) on 127.0.0.1 for integration tests, started
// through scripts/ftp-servers: each with its own configuration, served tree and port block in
// a fresh directory, stopped when the RealServer goes away. A watcher stops it too if the
// test program dies first, and every start sweeps away servers left by dead programs.
//
//   RealServer server;
//   QNF_START_REAL_SERVER_OR_SKIP(server, ServerKind::kVsftpd, Tls::kExplicit);
//   ... connect to 127.0.0.1:server.port(), log in as server.user() / server.password(),
//   ... trust server.ca_file() (setenv("SSL_CERT_FILE", ...)).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace qnf::test {

// kFtpProxy is an FTP proxy (plain FTP only) that takes the server to reach from the login,
// "USER name@host:port"; it serves no tree of its own.
// kSocks5 (with kSocks5Auth the test user's system password is asked for) and kHttpProxy are
// network proxies on 127.0.0.2 that connect out from 127.0.0.2; they serve no tree either.
enum class ServerKind { kVsftpd, kPureFtpd, kProftpd, kFtpProxy, kSocks5, kSocks5Auth, kHttpProxy };
// TLS is required on both channels when it is on, as the servers' secure setups do.
enum class Tls { kNone, kExplicit, kImplicit };

// A server that asks for a client certificate issued by one of the CAs in `ca_file` (PEM),
// naming them in its request. Unless `required`, a client may go on without one. Only vsftpd
// and proftpd, with TLS. An empty `ca_file` leaves the server's own setting.
struct ClientCertificates {
    std::string ca_file;
    bool required = false;
};

// "vsftpd", "pureftpd", "proftpd", "ftpproxy", "socks5", "socks5auth", "httpproxy"
const char* ServerName(ServerKind kind);
const char* TlsName(Tls tls);  // "plain", "explicit", "implicit"

class RealServer {
  public:
    RealServer() = default;
    ~RealServer() { Stop(); }
    RealServer(const RealServer&) = delete;
    RealServer& operator=(const RealServer&) = delete;

    // Why this server cannot run here (binary absent, not root, no implicit TLS in this
    // build), or nothing if it can. Takes Start's arguments; the certificate name is unused.
    static std::optional<std::string> Unavailable(ServerKind kind, Tls tls = Tls::kNone,
                                                  const std::string& cert_host = "",
                                                  const ClientCertificates& clients = {});

    // Starts the server and waits until it accepts connections. `cert_host`: the only name
    // in the server certificate, for mismatch tests; empty means 127.0.0.1 and localhost.
    // On failure returns false and error() says why.
    bool Start(ServerKind kind, Tls tls = Tls::kNone, const std::string& cert_host = "",
               const ClientCertificates& clients = {});
    // The next Start listens on ::1 instead of 127.0.0.1 (HOST names it).
    void ListenOnIpv6(bool on) { ipv6_ = on; }
    // The next Start of pure-ftpd takes at most `sessions` sessions from one address (0: no
    // limit).
    void LimitSessionsPerAddress(int sessions) { perAddress_ = sessions; }
    // The next Start makes vsftpd log every connection and transfer with its client's address.
    void LogConnections(bool on) { logConnections_ = on; }
    // The next Start of proftpd with TLS lets a client clear the control connection (CCC).
    void AllowClearControl(bool on) { allowCcc_ = on; }
    // The next Start of vsftpd runs it on this clock (a TZ value, such as "Etc/GMT-3"), and
    // its listings and MDTM show local times on it; empty: UTC.
    void TimeZone(const std::string& zone) { timeZone_ = zone; }
    // The next Start with TLS gives the server a CA of its own, trusted by nobody. Otherwise
    // it has one too, but on Windows the test process's own CA (support/test_pki.h).
    void OwnCa(bool on) { ownCa_ = on; }
    void Stop();

    bool running() const { return !dir_.empty(); }
    int port() const { return std::stoi(Value("PORT", "0")); }
    int pid() const { return std::stoi(Value("PID", "0")); }
    int passive_min() const { return std::stoi(Value("PASV_MIN", "0")); }
    int passive_max() const { return std::stoi(Value("PASV_MAX", "0")); }
    std::string host() const { return Value("HOST", "127.0.0.1"); }
    std::string user() const { return Value("USER"); }
    std::string password() const { return Value("PASSWORD"); }
    std::string root() const { return Value("ROOT"); }        // the served tree, owned by user()
    std::string ca_file() const { return Value("CA_FILE"); }  // PEM of the throw-away CA
    std::string cert_file() const { return Value("CERT_FILE"); }
    std::string log_file() const { return Value("LOG"); }
    std::string tls_log_file() const { return Value("TLS_LOG"); }  // proftpd's, with TLS
    const std::string& error() const { return error_; }
    // Any line printed by the start script.
    std::string Value(const std::string& key, const std::string& fallback = "") const;

  private:
    std::map<std::string, std::string> values_;
    std::string dir_;
    std::string error_;
    bool ipv6_ = false;
    int perAddress_ = 0;
    bool logConnections_ = false;
    bool allowCcc_ = false;
    std::string timeZone_;
    bool ownCa_ = false;
};

// Gives `path` (not what it links to), made by a test in a served tree, the owner of `like`,
// so that the server's user may change or remove it. False if that failed.
bool OwnLike(const std::filesystem::path& path, const std::filesystem::path& like);

// A symbolic link `link` to `target` in a served tree; false if it could not be made.
bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& link);

// Set QNF_REQUIRE_REAL_SERVERS=1 (in CI) to make an unavailable server fail the test instead
// of skipping it, so that a missing install cannot pass unnoticed.
bool RealServersRequired();

}  // namespace qnf::test

#define QNF_START_REAL_SERVER_OR_SKIP(server, ...)                                      \
    do {                                                                                \
        if (auto why_unavailable = ::qnf::test::RealServer::Unavailable(__VA_ARGS__)) { \
            if (::qnf::test::RealServersRequired()) FAIL() << *why_unavailable;         \
            GTEST_SKIP() << *why_unavailable;                                           \
        }                                                                               \
        ASSERT_TRUE((server).Start(__VA_ARGS__)) << (server).error();                   \
    } while (0)
