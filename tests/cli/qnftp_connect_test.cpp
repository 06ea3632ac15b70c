// qnftp's connect phase against the fake server: explicit TLS as today's servers expect it,
// trust options, what each connect failure says, and server text kept off the terminal.
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "support/fake_ftp_server.h"
#include "support/fake_ftp_tls.h"
#include "support/qnftp_runner.h"
#include "support/test_pki.h"

namespace qnf::test {
namespace {

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool HasControlBytes(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\n') || byte == 0x7F;
    });
}

class QnftpConnect : public ::testing::Test {
  protected:
    void SetUp() override { QNF_REQUIRE_QNFTP(); }

    std::string Url(const FakeFtpServer& on, const std::string& path = "") const {
        return "ftp://alice@127.0.0.1:" + std::to_string(on.port()) + "/" + path;
    }
    static QnftpSetup WithPassword() { return QnftpSetup().Env("QNFTP_PASSWORD", "pw"); }

    // Explicit TLS on `server` with `tls`'s certificate.
    static void ServeTls(FakeFtpServer& server, const FakeTls& tls) {
        server.On("AUTH", tls.Auth());
        server.On("PBSZ", "200 PBSZ=0");
        server.On("PROT", tls.Prot());
    }

    FakeFtpServer server;
    TempDir dir;
};

TEST_F(QnftpConnect, TlsSendsAuthTlsAndTheTraceShowsTheConnectPhase) {
    FakeTls tls;
    ServeTls(server, tls);
    server.On("LIST", Download{.chunks = {"-rw-r--r-- 1 a b 5 Jan 02 2023 x.txt\r\n"}});
    QnftpRun run = RunQnftp({"-v", "--tls", "ls", Url(server)}, WithPassword());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("x.txt"), std::string::npos);
    std::vector<std::string> commands = server.Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), "AUTH TLS");
    for (const char* shown :
         {"* connecting to 127.0.0.1 port", "> AUTH TLS\n< 234 AUTH ok.", "* TLS 1.3, ",
          "-bit; certificate subject ", "CN=localhost", "> PASS ****",
          "> PBSZ 0\n< 200 PBSZ=0\n> PROT P\n< 200 PROT ok.\n> EPSV\n"}) {
        EXPECT_NE(run.err.find(shown), std::string::npos) << shown << " in:\n" << run.err;
    }
    EXPECT_EQ(run.err.find("pw\n"), std::string::npos);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "FEAT"), 1) << run.err;
}

TEST_F(QnftpConnect, TlsRefusedShowsTheAuthReplyAndExitsWithTheTlsCode) {
    server.On("AUTH", "500 This security scheme is not implemented");
    QnftpRun run = RunQnftp({"--tls", "ls", Url(server)}, WithPassword());
    EXPECT_EQ(run.exit_code, 6) << run.err;
    EXPECT_NE(run.err.find("does not offer TLS (AUTH TLS answered: 500 This security scheme is "
                           "not implemented)"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(Contains(server.Commands(), "USER alice"));
}

TEST_F(QnftpConnect, CertificateFailuresSayWhatIsWrongAndHowToTrustACa) {
    TempDir empty_trust;
    struct Case {
        const char* name;
        std::string cert_host;
        bool trusted;  // the fake CA in the trust store
        std::vector<std::string> flags;
        int exit_code;
        std::vector<std::string> messages;
    } cases[] = {
        {"another name", "ftp.elsewhere.test", true, {}, 6, {"for another name", "--insecure"}},
        {"untrusted issuer", "", false, {}, 6, {"not trusted", "Test CA", "--cacert FILE"}},
        {"--cacert trusts it", "", false, {"--cacert", "CA"}, 0, {}},
        {"--insecure goes on with a warning",
         "",
         false,
         {"--insecure"},
         0,
         {"warning: the server's certificate comes from an issuer that is not trusted"}},
    };
    for (const Case& c : cases) {
        FakeFtpServer own;
        FakeTls tls(c.cert_host);
        ServeTls(own, tls);
        own.On("LIST", Download{.chunks = {""}});
        QnftpSetup setup = WithPassword();
        if (!c.trusted) {
            setup.Env("SSL_CERT_FILE", empty_trust / "none.pem")
                .Env("SSL_CERT_DIR", empty_trust.path());
        }
        std::vector<std::string> args = {"--tls"};
        for (const std::string& flag : c.flags)
            args.push_back(flag == "CA" ? tls.pki().caFile : flag);
        args.push_back("ls");
        args.push_back(Url(own));
        QnftpRun run = RunQnftp(args, setup);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.name << ": " << run.err;
        for (const std::string& message : c.messages) {
            EXPECT_NE(run.err.find(message), std::string::npos) << c.name << ": " << run.err;
        }
        // No credentials before the certificate is accepted.
        EXPECT_EQ(Contains(own.Commands(), "USER alice"), c.exit_code == 0) << c.name;
    }
}

TEST_F(QnftpConnect, ClientCertificateFromCertAndKeyFiles) {
    Key ca_key = NewKey();
    Cert ca =
        MakeCert(Profile({{"CN", "qnftp client CA"}}, "", true), ca_key.get(), nullptr, nullptr);
    Key key = NewKey();
    CertProfile profile = Profile({{"CN", "qnftp user"}});
    profile.extendedUsage = "clientAuth";
    Cert leaf = MakeCert(profile, key.get(), ca.get(), ca_key.get());
    WriteFile(dir / "me.pem", Pem(leaf.get()));
    WriteFile(dir / "me.key", Pem(key.get()));
    WriteFile(dir / "both.pem", Pem(leaf.get()) + Pem(key.get()));

    FakeTls tls;
    SSL_CTX_set_verify(tls.ctx(), SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });
    STACK_OF(X509_NAME)* names = sk_X509_NAME_new_null();
    sk_X509_NAME_push(names, X509_NAME_dup(X509_get_subject_name(ca.get())));
    SSL_CTX_set_client_CA_list(tls.ctx(), names);
    ServeTls(server, tls);
    std::mutex lock;
    std::string presented;
    server.On("SITE", [&](FakeFtpConnection& connection, const std::string&) {
        TlsStream* control = ControlTls(connection);
        X509* got = control != nullptr ? SSL_get0_peer_certificate(control->ssl()) : nullptr;
        char name[256] = "none";
        if (got != nullptr) X509_NAME_oneline(X509_get_subject_name(got), name, sizeof name);
        {
            std::lock_guard<std::mutex> guard(lock);
            presented = name;
        }
        connection.Reply("200 noted");
    });
    struct Case {
        const char* name;
        std::vector<std::string> flags;
    } cases[] = {
        {"--cert and --key", {"--cert", dir / "me.pem", "--key", dir / "me.key"}},
        {"--cert with the key inside", {"--cert", dir / "both.pem"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.flags;
        args.insert(args.end(), {"--tls", "quote", Url(server), "SITE", "PEER"});
        // The library's own store is absent: whatever is presented came from the options.
        QnftpRun run = RunQnftp(args, WithPassword().Env("QNF_CLIENT_CERTS", dir / "absent.pem"));
        ASSERT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(presented, "/CN=qnftp user") << c.name;
        presented.clear();
    }
}

TEST_F(QnftpConnect, ConnectFailuresSayWhatHappened) {
    int closed_port = 0;
    {
        FakeFtpServer gone;
        closed_port = gone.port();
    }
    server.SilenceForever();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        const char* message;
    } cases[] = {
        {"refused",
         {"ls", "ftp://127.0.0.1:" + std::to_string(closed_port) + "/"},
         2,
         "connection refused"},
        {"name that does not resolve",
         {"ls", "ftp://no-such-host.invalid/"},
         2,
         "the host name 'no-such-host.invalid' does not resolve"},
        {"no greeting",
         {"--connect-timeout", "1", "ls", Url(server)},
         2,
         "the server sent no greeting within 1 s"},
    };
    for (const Case& c : cases) {
        QnftpRun run = RunQnftp(c.args, WithPassword());
        EXPECT_EQ(run.exit_code, c.exit_code) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    }
}

// IPv6 literals in URLs, and -4 / -6. The fake server is on IPv4; a ::1 port nobody listens
// on shows that a bracketed address (user info before it) reaches the connect intact.
TEST_F(QnftpConnect, Ipv6UrlsAndAddressFamilies) {
    int closed_port = 0;
    {
        FakeFtpServer gone;
        closed_port = gone.port();
    }
    std::string port = std::to_string(closed_port);
    server.On("LIST", Download{.chunks = {"-rw-r--r-- 1 a b 5 Jan 02 2023 x.txt\r\n"}});
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        std::string message;
    } cases[] = {
        {"bracketed address",
         {"-v", "ls", "ftp://bob:secret@[::1]:" + port + "/dir"},
         2,
         "cannot connect to [::1] port " + port + ": connection refused"},
        {"ftps with the default port",
         {"-v", "--connect-timeout", "2", "ls", "ftps://[::1]/"},
         2,
         "[::1] port 990"},
        {"missing ]", {"ls", "ftp://[::1:" + port + "/"}, 1, "no ']' after '[::1:"},
        {"junk after ]", {"ls", "ftp://[::1]x/"}, 1, "unexpected 'x' after the IPv6 address"},
        {"empty port after ]", {"ls", "ftp://[::1]:/"}, 1, "bad port ''"},
        {"not an address", {"ls", "ftp://[fe80::zz]/"}, 1, "bad IPv6 address '[fe80::zz]'"},
        {"no brackets", {"ls", "ftp://::1/"}, 1, "an IPv6 address goes in brackets"},
        // An address of the other family is a usage error, before any connect.
        {"-4 against ::1",
         {"-4", "ls", "ftp://[::1]:" + port + "/"},
         1,
         "'::1' is an IPv6 address, but -4 asks for IPv4"},
        {"-6 against 127.0.0.1",
         {"-6", "ls", Url(server)},
         1,
         "'127.0.0.1' is an IPv4 address, but -6 asks for IPv6"},
        {"-4 and -6", {"-4", "--ipv6", "ls", Url(server)}, 1, "-4 and -6 exclude each other"},
        {"-4 against 127.0.0.1", {"-4", "ls", Url(server)}, 0, ""},
    };
    for (const Case& c : cases) {
        QnftpRun run = RunQnftp(c.args, WithPassword());
        EXPECT_EQ(run.exit_code, c.exit_code) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(run.err.find("secret"), std::string::npos) << c.name << ": " << run.err;
    }
    // Only the last case reached the fake server.
    EXPECT_EQ(server.Connections(), 1);

    // A name: refused with -6 when it has no IPv6 address here.
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    bool has_ipv6 = getaddrinfo("localhost", nullptr, &hints, &found) == 0;
    if (found != nullptr) freeaddrinfo(found);
    if (!has_ipv6) {
        QnftpRun run = RunQnftp({"-6", "ls", "ftp://localhost:" + port + "/"}, WithPassword());
        EXPECT_EQ(run.exit_code, 2) << run.err;
        EXPECT_NE(run.err.find("the host name 'localhost' has no IPv6 address"), std::string::npos)
            << run.err;
    }
}

// A hostile server's bytes must not reach the terminal as control sequences: ESC ]0;...BEL
// retitles the window, ESC [2J clears it.
TEST_F(QnftpConnect, ServerControlCharactersArePrintedAsEscapes) {
    const std::string evil = "\x1b]0;owned\x07\x1b[2J\x7f";
    server.On("LIST", Download{.chunks = {"-rw-r--r-- 1 a" + evil + " b 5 Jan 02 2023 name" + evil +
                                          ".txt\r\n"}});
    server.On("STAT", "213-Status" + evil + "\r\n-rw-r--r-- 1 a" + evil + " b 5 Jan 02 2023 f" +
                          "\r\n213 End");
    server.On("RETR", "550 No such file" + evil);
    server.On("SITE", "200 Done" + evil);
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* escaped;  // must appear on standard output or error
    } cases[] = {
        {{"ls", "-l", Url(server)}, 0, "name\\x1b]0;owned\\x07\\x1b[2J\\x7f.txt"},
        {{"ls", "--raw", Url(server)}, 0, "name\\x1b]0;owned"},
        {{"stat", Url(server, "f")}, 0, "owner: a\\x1b]0;owned"},
        {{"-v", "quote", Url(server), "SITE", "X"}, 0, "< 200 Done\\x1b]0;owned\\x07\\x1b[2J\\x7f"},
        {{"get", Url(server, "f.txt"), dir.path()}, 4, "No such file\\x1b]0;owned"},
    };
    for (const Case& c : cases) {
        QnftpRun run = RunQnftp(c.args, WithPassword());
        EXPECT_EQ(run.exit_code, c.exit_code) << c.args[0] << ": " << run.err;
        EXPECT_NE((run.out + run.err).find(c.escaped), std::string::npos) << c.args[0] << ":\n"
                                                                          << run.out << run.err;
        EXPECT_FALSE(HasControlBytes(run.out)) << c.args[0] << ": " << run.out;
        EXPECT_FALSE(HasControlBytes(run.err)) << c.args[0] << ": " << run.err;
    }
}

}  // namespace
}  // namespace qnf::test
