// qnftp hash, --verify and mirror: the exit codes against the fake server (a flipped byte, a
// server without digests, the delete limit), the command line's refusals, and real servers
// (proftpd with digests over explicit TLS, vsftpd without).
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/digest_hex.h"
#include "support/fake_ftp_server.h"
#include "support/qnftp_runner.h"
#include "support/real_servers.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

class QnftpDigests : public ::testing::Test {
  protected:
    void SetUp() override { QNF_REQUIRE_QNFTP(); }

    std::string Url(const std::string& path) const {
        return "ftp://alice@127.0.0.1:" + std::to_string(server.port()) + "/" + path;
    }
    QnftpRun Run(std::vector<std::string> args) {
        QnftpSetup setup;
        setup.env["QNFTP_PASSWORD"] = "pw";
        return RunQnftp(args, setup);
    }

    FakeFtpServer server;
    TempDir dir;
};

TEST_F(QnftpDigests, EachOutcomeOfVerifyHasItsExitCode) {
    const std::string truth = "the true contents\n";
    std::string damaged = truth;
    damaged[3] = static_cast<char>(damaged[3] ^ 0x20);
    struct Case {
        const char* what;
        const char* features;
        std::string data;
        std::vector<std::string> flags;
        int exit_code;
        const char* said;
    };
    const char* digests = "211-Features:\r\n HASH SHA-256*\r\n211 End\r\n";
    const char* none = "211-Features:\r\n SIZE\r\n211 End\r\n";
    const Case cases[] = {
        {"verified", digests, truth, {"--verify"}, 0, "verified"},
        {"mismatch", digests, damaged, {"--verify"}, 7, "digest"},
        {"not verified", none, truth, {"--verify"}, 0, "not verified"},
        {"strict", none, truth, {"--verify=strict"}, 8, "not verified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.On("FEAT", c.features);
        server.On("RETR", Download{.chunks = {c.data}});
        server.On("HASH", "213 SHA-256 0-18 " + Sha256(truth) + " f.txt");
        std::vector<std::string> args = c.flags;
        args.insert(args.end(), {"get", Url("f.txt"), dir / "f.txt"});
        QnftpRun run = Run(args);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
}

TEST_F(QnftpDigests, HashPrintsAsSha256sumDoes) {
    server.On("FEAT", "211-Features:\r\n XMD5\r\n211 End\r\n");
    server.On("XMD5", "250 7AC66C0F148DE9519B8BD264312C4D64");
    QnftpRun run = Run({"hash", "--algo", "md5", Url("dir/f.txt")});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "7ac66c0f148de9519b8bd264312c4d64  dir/f.txt\n");
    run = Run({"hash", Url("dir/f.txt")});
    EXPECT_EQ(run.exit_code, 4) << "no SHA-256 on this server";
}

TEST_F(QnftpDigests, MirrorPastItsDeleteLimitDeletesNothing) {
    server.On("LIST", Download{.chunks = {""}});
    fs::create_directories(dir / "copy");
    for (const char* name : {"a", "b", "c"})
        std::ofstream(dir / (std::string("copy/") + name)) << name;
    QnftpRun run = Run({"mirror", "--delete", "--max-delete", "2", Url("src"), dir / "copy"});
    EXPECT_EQ(run.exit_code, 9) << run.err;
    EXPECT_TRUE(fs::exists(dir / "copy/a") && fs::exists(dir / "copy/c"));
    run = Run({"mirror", "--delete", "--max-delete", "3", Url("src"), dir / "copy"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("delete b\n"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(dir / "copy/a"));
}

TEST_F(QnftpDigests, TheCommandLineRefusesWhatCannotWork) {
    const std::vector<std::vector<std::string>> refused = {
        {"mirror", dir / "a", dir / "b"},          // no URL
        {"mirror", "ftp://h/x", "ftp://h/y"},      // two
        {"mirror", "-R", "ftp://h/x", dir / "a"},  // -R: LOCAL first
        {"get", "--delete", "ftp://h/x"},
        {"mirror", "--max-delete", "3", "ftp://h/x", "local"},  // without --delete
        {"hash", "--algo", "sha3", "ftp://h/x"},
        {"ls", "--verify", "ftp://h/x"},
        {"get", "--verify=loose", "ftp://h/x"},
    };
    for (const auto& args : refused) {
        QnftpRun run = Run(args);
        EXPECT_EQ(run.exit_code, 1) << args[0] << " " << args[1] << ": " << run.err;
    }
    EXPECT_EQ(server.Connections(), 0);
}

// Real servers, over explicit TLS: proftpd has digests, vsftpd none.
class QnftpRealDigests : public ::testing::TestWithParam<ServerKind> {
  protected:
    void SetUp() override {
        QNF_REQUIRE_QNFTP();
        QNF_START_REAL_SERVER_OR_SKIP(server, GetParam(), Tls::kExplicit);
    }
    std::string Url(const std::string& path) const {
        return "ftp://" + server.user() + "@127.0.0.1:" + std::to_string(server.port()) + "/" +
               path;
    }
    QnftpRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--tls", "--cacert", server.ca_file()});
        QnftpSetup setup;
        setup.env["QNFTP_PASSWORD"] = server.password();
        return RunQnftp(args, setup);
    }

    RealServer server;
    TempDir dir;
};

TEST_P(QnftpRealDigests, VerifyBothWaysAndMirrorTwice) {
    const bool digests = GetParam() == ServerKind::kProftpd;
    const std::string bytes = TestBytes(300000, 3);
    WriteFile(dir / "up.bin", bytes);
    QnftpRun put = Run({"--verify", "put", dir / "up.bin", Url("up.bin")});
    EXPECT_EQ(put.exit_code, 0) << put.err;
    EXPECT_NE(put.err.find(digests ? ": verified" : "not verified"), std::string::npos) << put.err;
    QnftpRun strict = Run({"--verify=strict", "get", Url("up.bin"), dir / "back.bin"});
    EXPECT_EQ(strict.exit_code, digests ? 0 : 8) << strict.err;
    if (digests) {
        QnftpRun hash = Run({"hash", Url("up.bin")});
        EXPECT_EQ(hash.out, Sha256(bytes) + "  up.bin\n");
    }

    fs::create_directories(dir / "tree/sub dir");
    WriteFile(dir / "tree/one.txt", "one");
    WriteFile(dir / "tree/sub dir/two.txt", "two");
    QnftpRun up = Run({"mirror", "-R", dir / "tree", Url("mirrored")});
    EXPECT_EQ(up.exit_code, 0) << up.err;
    EXPECT_EQ(up.out, "mkdir sub dir\ncopy one.txt\ncopy sub dir/two.txt\n");
    QnftpRun down = Run({"--verify", "mirror", Url("mirrored"), dir / "back"});
    EXPECT_EQ(down.exit_code, 0) << down.err;
    EXPECT_EQ(ReadFile(dir / "back/sub dir/two.txt"), "two");
    QnftpRun again = Run({"mirror", Url("mirrored"), dir / "back"});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(again.out, "") << "nothing to do the second time";
    EXPECT_NE(again.err.find("0 files copied"), std::string::npos) << again.err;
}

INSTANTIATE_TEST_SUITE_P(Servers, QnftpRealDigests,
                         ::testing::Values(ServerKind::kProftpd, ServerKind::kVsftpd),
                         [](const auto& info) { return std::string(ServerName(info.param)); });

}  // namespace
}  // namespace qnf::test
