// qnftp against vsftpd, pure-ftpd and proftpd with explicit TLS (--tls, trusted with
// --cacert only): trees both ways, several files per login, a paced download, resumed and
// piped uploads, link targets and ~/.netrc, including the refusal of a netrc other users
// could read; the servers on ::1 (-6, [::1] URLs, -R); and what each TLS failure says.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/qnftp_runner.h"
#include "support/real_servers.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

class QnftpRealServers : public ::testing::TestWithParam<ServerKind> {
  protected:
    void SetUp() override {
        QNF_REQUIRE_QNFTP();
        QNF_START_REAL_SERVER_OR_SKIP(server, GetParam(), Tls::kExplicit);
    }

    std::string Url(const std::string& path) const {
        return "ftp://" + server.user() + "@127.0.0.1:" + std::to_string(server.port()) + "/" +
               path;
    }
    // Nothing trusted but what --cacert names.
    QnftpRun Run(std::vector<std::string> args, QnftpSetup setup = {}) {
        args.insert(args.begin(), {"--tls", "--cacert", server.ca_file(), "-q"});
        setup.Env("SSL_CERT_FILE", no_trust / "none.pem").Env("SSL_CERT_DIR", no_trust.path());
        if (setup.env.count("HOME") == 0) setup.Env("QNFTP_PASSWORD", server.password());
        return RunQnftp(args, setup);
    }
    // A file or link in the served tree, owned by the server's user as if uploaded.
    void Own(const std::string& path) {
        if (struct passwd* user = getpwnam(server.user().c_str())) {
            EXPECT_EQ(lchown(path.c_str(), user->pw_uid, user->pw_gid), 0) << path;
        }
    }

    RealServer server;
    TempDir dir;
    TempDir no_trust;
};

TEST_P(QnftpRealServers, TreesBothWaysAndSeveralFilesPerLogin) {
    fs::create_directories(dir / "tree/sub");
    std::string big = TestBytes(400000, 11);
    WriteFile(dir / "tree/big.bin", big);
    WriteFile(dir / "tree/sub/small.txt", "small\n");
    WriteFile(dir / "tree/README", "no dot in the name\n");

    QnftpRun put = Run({"put", "-r", "--create-dirs", dir / "tree", Url("up/deep/")});
    ASSERT_EQ(put.exit_code, 0) << put.err;
    EXPECT_EQ(ReadFile(server.root() + "/up/deep/tree/big.bin"), big);
    EXPECT_EQ(ReadFile(server.root() + "/up/deep/tree/sub/small.txt"), "small\n");
    EXPECT_EQ(ReadFile(server.root() + "/up/deep/tree/README"), "no dot in the name\n");
    // Again: the directories are there now, which is no failure.
    QnftpRun again = Run({"put", "-r", dir / "tree", Url("up/deep/")});
    EXPECT_EQ(again.exit_code, 0) << again.err;

    fs::create_directory(dir / "back");
    QnftpRun get = Run({"get", "-r", Url("up/deep/tree"), dir / "back"});
    ASSERT_EQ(get.exit_code, 0) << get.err;
    EXPECT_EQ(ReadFile(dir / "back/tree/big.bin"), big);
    EXPECT_EQ(ReadFile(dir / "back/tree/sub/small.txt"), "small\n");
    EXPECT_EQ(ReadFile(dir / "back/tree/README"), "no dot in the name\n");

    // Paced: 400000 bytes at 1 MiB a second take a good third of a second at least.
    auto start = std::chrono::steady_clock::now();
    QnftpRun paced =
        Run({"--limit-rate", "1M", "get", Url("up/deep/tree/big.bin"), dir / "paced.bin"});
    auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(paced.exit_code, 0) << paced.err;
    EXPECT_EQ(ReadFile(dir / "paced.bin"), big);
    EXPECT_GE(elapsed, std::chrono::milliseconds(300));

    fs::create_directory(dir / "both");
    QnftpRun several =
        Run({"get", Url("up/deep/tree/big.bin"), Url("up/deep/tree/sub/small.txt"), dir / "both"});
    ASSERT_EQ(several.exit_code, 0) << several.err;
    EXPECT_EQ(ReadFile(dir / "both/big.bin"), big);
    EXPECT_EQ(ReadFile(dir / "both/small.txt"), "small\n");
}

TEST_P(QnftpRealServers, ResumedAndPipedUploadsAndLinkTargets) {
    std::string contents = TestBytes(300000, 12);
    WriteFile(dir / "part.bin", contents);
    std::string there = server.root() + "/part.bin";
    WriteFile(there, contents.substr(0, 123456));
    Own(there);
    QnftpRun resumed = Run({"--resume", "put", dir / "part.bin", Url("part.bin")});
    ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
    EXPECT_EQ(ReadFile(there), contents);

    QnftpRun piped = Run({"put", "-", Url("piped.txt")}, QnftpSetup().Input("from a pipe\n"));
    ASSERT_EQ(piped.exit_code, 0) << piped.err;
    EXPECT_EQ(ReadFile(server.root() + "/piped.txt"), "from a pipe\n");

    fs::create_symlink("part.bin", server.root() + "/latest");
    Own(server.root() + "/latest");
    QnftpRun ls = Run({"ls", "-l", Url("")});
    ASSERT_EQ(ls.exit_code, 0) << ls.err;
    EXPECT_NE(ls.out.find(" latest -> part.bin\n"), std::string::npos) << ls.out;
}

TEST_P(QnftpRealServers, NetrcLogsInUnlessOthersCouldReadIt) {
    std::string netrc = dir / ".netrc";
    WriteFile(netrc,
              "machine 127.0.0.1 login " + server.user() + " password " + server.password() + "\n");
    chmod(netrc.c_str(), 0600);
    std::string anonymous_url = "ftp://127.0.0.1:" + std::to_string(server.port()) + "/";
    QnftpRun ok = Run({"-n", "quote", anonymous_url, "PWD"}, QnftpSetup().Env("HOME", dir.path()));
    ASSERT_EQ(ok.exit_code, 0) << ok.err;
    EXPECT_NE(ok.out.find("257 "), std::string::npos) << ok.out;

    chmod(netrc.c_str(), 0640);
    QnftpRun refused =
        Run({"-n", "quote", anonymous_url, "PWD"}, QnftpSetup().Env("HOME", dir.path()));
    EXPECT_EQ(refused.exit_code, 3) << refused.err;
    EXPECT_NE(refused.err.find("not private"), std::string::npos) << refused.err;
}

// The same servers on ::1: -6 with a bracketed URL, -R, and -4 refused.
class QnftpRealIpv6 : public QnftpRealServers {
  protected:
    void SetUp() override {
        QNF_REQUIRE_QNFTP();
        server.ListenOnIpv6(true);
        QNF_START_REAL_SERVER_OR_SKIP(server, GetParam(), Tls::kExplicit);
    }
    std::string Url6(const std::string& path) const {
        return "ftp://" + server.user() + "@[::1]:" + std::to_string(server.port()) + "/" + path;
    }
};

TEST_P(QnftpRealIpv6, BracketedUrlRemoteTimeAndOneFamily) {
    std::string contents = TestBytes(200000, 13);
    std::string there = server.root() + "/dated.bin";
    WriteFile(there, contents);
    struct tm when {};
    when.tm_year = 2019 - 1900, when.tm_mon = 4, when.tm_mday = 6;
    when.tm_hour = 7, when.tm_min = 8, when.tm_sec = 9;
    timeval times[2] = {{timegm(&when), 0}, {timegm(&when), 0}};
    ASSERT_EQ(::utimes(there.c_str(), times), 0);
    Own(there);

    QnftpRun get = Run({"-6", "-R", "get", Url6("dated.bin"), dir / "dated.bin"});
    ASSERT_EQ(get.exit_code, 0) << get.err;
    EXPECT_EQ(ReadFile(dir / "dated.bin"), contents);
    struct stat here {};
    ASSERT_EQ(::stat((dir / "dated.bin").c_str(), &here), 0);
    struct stat served {};
    ASSERT_EQ(::stat(there.c_str(), &served), 0);
    EXPECT_EQ(here.st_mtime, served.st_mtime);

    // The trace shows where the connection went and that EPSV carried the listing.
    QnftpRun ls = Run({"-v", "ls", "-l", Url6("")});
    ASSERT_EQ(ls.exit_code, 0) << ls.err;
    EXPECT_NE(ls.out.find("dated.bin"), std::string::npos) << ls.out;
    EXPECT_NE(ls.err.find("* connected to [::1] port " + std::to_string(server.port())),
              std::string::npos)
        << ls.err;
    EXPECT_NE(ls.err.find("EPSV"), std::string::npos) << ls.err;

    QnftpRun refused = Run({"-4", "ls", Url6("")});
    EXPECT_EQ(refused.exit_code, 1) << refused.err;
    EXPECT_NE(refused.err.find("'::1' is an IPv6 address, but -4 asks for IPv4"), std::string::npos)
        << refused.err;
}

INSTANTIATE_TEST_SUITE_P(Servers, QnftpRealIpv6,
                         ::testing::Values(ServerKind::kVsftpd, ServerKind::kPureFtpd,
                                           ServerKind::kProftpd),
                         [](const ::testing::TestParamInfo<ServerKind>& info) {
                             return std::string(ServerName(info.param));
                         });

// What each TLS failure says, against the real thing: a server without TLS, a certificate
// for another name, an issuer nobody named.
class QnftpRealTlsFailures : public ::testing::TestWithParam<ServerKind> {
  protected:
    void SetUp() override { QNF_REQUIRE_QNFTP(); }

    QnftpRun Run(const RealServer& on, std::vector<std::string> flags) {
        flags.insert(flags.begin(), "--tls");
        flags.insert(flags.end(), {"ls", "ftp://" + on.user() +
                                             "@127.0.0.1:" + std::to_string(on.port()) + "/"});
        return RunQnftp(flags, QnftpSetup()
                                   .Env("QNFTP_PASSWORD", on.password())
                                   .Env("SSL_CERT_FILE", no_trust / "none.pem")
                                   .Env("SSL_CERT_DIR", no_trust.path()));
    }

    TempDir no_trust;
};

TEST_P(QnftpRealTlsFailures, EachFailureSaysWhatHappened) {
    RealServer plain;
    QNF_START_REAL_SERVER_OR_SKIP(plain, GetParam(), Tls::kNone);
    QnftpRun no_tls = Run(plain, {});
    EXPECT_EQ(no_tls.exit_code, 6) << no_tls.err;
    EXPECT_NE(no_tls.err.find("does not offer TLS (AUTH TLS answered: 5"), std::string::npos)
        << no_tls.err;
    plain.Stop();

    RealServer elsewhere;
    QNF_START_REAL_SERVER_OR_SKIP(elsewhere, GetParam(), Tls::kExplicit, "ftp.elsewhere.test");
    QnftpRun other_name = Run(elsewhere, {"--cacert", elsewhere.ca_file()});
    EXPECT_EQ(other_name.exit_code, 6) << other_name.err;
    EXPECT_NE(other_name.err.find("for another name than '127.0.0.1'"), std::string::npos)
        << other_name.err;
    QnftpRun untrusted = Run(elsewhere, {});
    EXPECT_EQ(untrusted.exit_code, 6) << untrusted.err;
    EXPECT_NE(untrusted.err.find("not trusted"), std::string::npos) << untrusted.err;
    EXPECT_NE(untrusted.err.find("--cacert FILE"), std::string::npos) << untrusted.err;
    QnftpRun insecure = Run(elsewhere, {"--insecure", "-q"});
    EXPECT_EQ(insecure.exit_code, 0) << insecure.err;
    EXPECT_NE(insecure.err.find("warning: the server's certificate"), std::string::npos)
        << insecure.err;
}

INSTANTIATE_TEST_SUITE_P(Servers, QnftpRealTlsFailures,
                         ::testing::Values(ServerKind::kVsftpd, ServerKind::kPureFtpd,
                                           ServerKind::kProftpd),
                         [](const ::testing::TestParamInfo<ServerKind>& info) {
                             return std::string(ServerName(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Servers, QnftpRealServers,
                         ::testing::Values(ServerKind::kVsftpd, ServerKind::kPureFtpd,
                                           ServerKind::kProftpd),
                         [](const ::testing::TestParamInfo<ServerKind>& info) {
                             return std::string(ServerName(info.param));
                         });

}  // namespace
}  // namespace qnf::test
