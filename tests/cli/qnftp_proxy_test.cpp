// qnftp through network proxies: --proxy and the environment variables, --noproxy, what -v
// shows of the hop and what a proxy's refusal says; the active-mode port range; --ccc; and
// the command lines these options refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/qnftp_runner.h"
#include "support/real_servers.h"

namespace qnf::test {
namespace {

// A loopback port nobody listens on: the proxy variables that must not be used point there.
const std::string kDeadProxy = "http://127.0.0.2:1";

class QnftpProxy : public ::testing::Test {
  protected:
    void SetUp() override {
        QNF_REQUIRE_QNFTP();
        server.LogConnections(true);
        QNF_START_REAL_SERVER_OR_SKIP(server, ServerKind::kVsftpd);
        QNF_START_REAL_SERVER_OR_SKIP(socks, ServerKind::kSocks5);
        QNF_START_REAL_SERVER_OR_SKIP(http, ServerKind::kHttpProxy);
        WriteFile(server.root() + "/hello.txt", "hello through the proxy\n");
    }
    std::string Url(const std::string& path = "") const {
        return "ftp://" + server.user() + "@127.0.0.1:" + std::to_string(server.port()) + "/" +
               path;
    }
    std::string Socks() const { return "socks5://127.0.0.2:" + std::to_string(socks.port()); }
    std::string Http() const { return "http://127.0.0.2:" + std::to_string(http.port()); }
    // No proxy variable of the test's own environment gets in the way.
    QnftpRun Run(std::vector<std::string> args, QnftpSetup setup = {}) {
        for (const char* name :
             {"ftp_proxy", "FTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            if (setup.env.count(name) == 0) setup.Env(name, "");
        setup.Env("QNFTP_PASSWORD", server.password());
        return RunQnftp(args, setup);
    }
    // How many connections the server saw from `address`.
    int ConnectionsFrom(const std::string& address) const {
        std::string log = ReadFile(server.log_file());
        std::string mark = "CONNECT: Client \"" + address + "\"";
        int count = 0;
        for (std::size_t at = 0; (at = log.find(mark, at)) != std::string::npos; at += mark.size())
            ++count;
        return count;
    }

    RealServer server, socks, http;
};

TEST_F(QnftpProxy, ProxyFromTheOptionOrTheEnvironmentUnlessTheHostIsExcluded) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::pair<std::string, std::string>> env;
        const char* shown;  // in the -v trace; empty: a direct connection
    } cases[] = {
        {"--proxy", {"--proxy", Socks()}, {{"ALL_PROXY", kDeadProxy}}, "through the SOCKS5 proxy"},
        {"ftp_proxy before all_proxy",
         {},
         {{"ftp_proxy", Http()}, {"ALL_PROXY", kDeadProxy}},
         "through the HTTP proxy"},
        {"ALL_PROXY", {}, {{"ALL_PROXY", Socks()}}, "through the SOCKS5 proxy"},
        {"--noproxy", {"--noproxy", "localhost,127.0.0.1"}, {{"ALL_PROXY", kDeadProxy}}, ""},
        {"NO_PROXY", {}, {{"ALL_PROXY", kDeadProxy}, {"NO_PROXY", "*"}}, ""},
        {"empty --proxy", {"--proxy", ""}, {{"FTP_PROXY", kDeadProxy}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int direct = ConnectionsFrom("127.0.0.1"), proxied = ConnectionsFrom("127.0.0.2");
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-v", "cat", Url("hello.txt")});
        QnftpSetup setup;
        for (const auto& [name, value] : c.env) setup.Env(name, value);
        QnftpRun run = Run(args, setup);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_NE(run.out.find("hello through the proxy"), std::string::npos) << run.out;
        bool through = c.shown[0] != '\0';
        if (through) {
            EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.err.find("through the"), std::string::npos) << run.err;
        }
        EXPECT_EQ(ConnectionsFrom("127.0.0.1") - direct, through ? 0 : 1);
        EXPECT_EQ(ConnectionsFrom("127.0.0.2") - proxied, through ? 1 : 0);
    }
}

TEST_F(QnftpProxy, RefusalsSayWhatTheProxyDid) {
    RealServer auth;
    QNF_START_REAL_SERVER_OR_SKIP(auth, ServerKind::kSocks5Auth);
    QnftpRun wrong = Run(
        {"--proxy", "socks5://" + auth.user() + ":wrong@127.0.0.2:" + std::to_string(auth.port()),
         "ls", Url()});
    EXPECT_EQ(wrong.exit_code, 3);
    EXPECT_NE(wrong.err.find("refused the credentials"), std::string::npos) << wrong.err;
    EXPECT_EQ(wrong.err.find(":wrong@"), std::string::npos) << wrong.err;
    QnftpRun active = Run({"--proxy", Http(), "--active", "ls", Url()});
    EXPECT_EQ(active.exit_code, 2);
    EXPECT_NE(active.err.find("Active mode is not possible"), std::string::npos) << active.err;
    QnftpRun gone = Run({"--proxy", kDeadProxy, "ls", Url()});
    EXPECT_EQ(gone.exit_code, 2);
    EXPECT_NE(gone.err.find("the proxy cannot be reached"), std::string::npos) << gone.err;
}

TEST_F(QnftpProxy, ActiveModeListensOnThePortsOfTheRange) {
    const int low = server.passive_max() - 4;
    std::string range = std::to_string(low) + "-" + std::to_string(low + 4);
    QnftpRun run = Run({"-v", "--active", "--active-ports", range, "--active-address", "127.0.0.1",
                        "--keepalive", "30", "cat", Url("hello.txt")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string log = ReadFile(server.log_file());
    std::size_t at = log.find("\"EPRT |1|127.0.0.1|");
    ASSERT_NE(at, std::string::npos) << log;
    int port = std::stoi(log.substr(at + 19));
    EXPECT_GE(port, low);
    EXPECT_LE(port, low + 4);
}

TEST(QnftpClearControl, CccAfterTheLoginWithDataStillProtected) {
    QNF_REQUIRE_QNFTP();
    RealServer server;
    server.AllowClearControl(true);
    QNF_START_REAL_SERVER_OR_SKIP(server, ServerKind::kProftpd, Tls::kExplicit);
    WriteFile(server.root() + "/f.txt", "protected data\n");
    QnftpSetup setup;
    setup.Env("QNFTP_PASSWORD", server.password());
    QnftpRun run = RunQnftp(
        {"--tls", "--cacert", server.ca_file(), "--ccc", "-v", "cat",
         "ftp://" + server.user() + "@127.0.0.1:" + std::to_string(server.port()) + "/f.txt"},
        setup);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "protected data\n");
    // Data protection is asked for before the control connection goes clear.
    std::size_t prot = run.err.find("> PROT P"), ccc = run.err.find("> CCC");
    EXPECT_NE(ccc, std::string::npos) << run.err;
    EXPECT_LT(prot, ccc) << run.err;
    EXPECT_NE(ReadFile(server.tls_log_file()).find("received CCC"), std::string::npos);
}

TEST(QnftpProxyOptions, CommandLinesThatCannotWork) {
    QNF_REQUIRE_QNFTP();
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"--proxy", "ftp://127.0.0.2:21", "ls", "ftp://h/"},
             {"--proxy", "socks5://127.0.0.2:1080/path", "ls", "ftp://h/"},
             {"--active-ports", "6000-5000", "ls", "ftp://h/"},
             {"--active-ports", "6000", "ls", "ftp://h/"},
             {"--keepalive", "0", "ls", "ftp://h/"},
             {"--ccc", "-q", "ls", "ftp://h/"},  // no TLS
         }) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        QnftpRun run = RunQnftp(args);
        EXPECT_EQ(run.exit_code, 1) << run.err;
    }
}

}  // namespace
}  // namespace qnf::test
