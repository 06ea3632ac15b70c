// qnftp's configuration file as a user meets it: found where it should be, overridden by
// the command line, chosen by server, refused when others could have written it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fake_ftp_server.h"
#include "support/qnftp_runner.h"

namespace qnf::test {
namespace {

bool Sent(const FakeFtpServer& server, const std::string& command) {
    std::vector<std::string> commands = server.Commands();
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

class QnftpConfig : public ::testing::Test {
  protected:
    void SetUp() override {
        QNF_REQUIRE_QNFTP();
        port = std::to_string(server.port());
    }

    std::string Url(const std::string& path = "") const {
        return "ftp://alice@127.0.0.1:" + port + "/" + path;
    }
    std::string Write(const std::string& text, mode_t mode = 0644,
                      const std::string& name = "config") {
        std::string path = dir / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFile(path, text);
        ::chmod(path.c_str(), mode);
        return path;
    }
    // qnftp with the file at `config` (QNFTP_CONFIG), or none of ours when empty.
    QnftpRun Run(std::vector<std::string> args, const std::string& config, QnftpSetup setup = {}) {
        setup.env["QNFTP_PASSWORD"] = "pw";
        if (!config.empty()) setup.env["QNFTP_CONFIG"] = config;
        return RunQnftp(args, setup);
    }

    FakeFtpServer server;
    TempDir dir;
    std::string port;
};

TEST_F(QnftpConfig, SettingsForEveryServerAndForOneAndTheCommandLineWins) {
    struct Case {
        std::string name;
        std::string text;
        std::vector<std::string> flags;
        bool verbose;  // the file's "verbose": the commands on standard error
        bool epsv;     // EPSV sent, not PASV
    } cases[] = {
        {"the start of the file", "verbose\nno-epsv\n", {}, true, false},
        {"a section for the host", "no-epsv\n[127.0.0.1]\nverbose\nno-epsv = no\n", {}, true, true},
        {"the host and port over the host",
         "[127.0.0.1]\nno-epsv\n[127.0.0.1:" + port + "]\nno-epsv = no\nverbose\n",
         {},
         true,
         true},
        {"another port's section is not taken",
         "[127.0.0.1:1]\nverbose\nno-epsv\n",
         {},
         false,
         true},
        {"another host's neither", "[files.example]\nverbose\n", {}, false, true},
        // A setting the command has no use for is no usage error.
        {"what ls has no use for", "parallel = 4\nsegments = 3\nverify\n", {}, false, true},
        {"--no-config", "verbose\nno-epsv\n", {"--no-config"}, false, true},
    };
    for (const Case& c : cases) {
        std::string config = Write(c.text);
        std::vector<std::string> args = c.flags;
        args.insert(args.end(), {"ls", Url()});
        int before = static_cast<int>(server.Commands().size());
        QnftpRun run = Run(args, config);
        ASSERT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.err.find("> USER alice") != std::string::npos, c.verbose)
            << c.name << ": " << run.err;
        std::vector<std::string> commands = server.Commands();
        commands.erase(commands.begin(), commands.begin() + before);
        bool epsv = std::find(commands.begin(), commands.end(), "EPSV") != commands.end();
        bool pasv = std::find(commands.begin(), commands.end(), "PASV") != commands.end();
        EXPECT_EQ(epsv, c.epsv) << c.name;
        EXPECT_EQ(pasv, !c.epsv) << c.name;
    }
}

TEST_F(QnftpConfig, AValueOnTheCommandLineReplacesTheFilesOne) {
    // Busy twice: the command line's --retry 0 gives up at once, the file's retry = 2 gets
    // through.
    std::string config = Write("retry = 2\n");
    server.Greet("421 Too many users, try later.").NextConnection();
    server.Greet("421 Too many users, try later.").NextConnection();
    QnftpRun once = Run({"--retry", "0", "ls", Url()}, config);
    EXPECT_EQ(once.exit_code, 2) << once.err;
    EXPECT_EQ(once.err.find("retry 1"), std::string::npos) << once.err;
    EXPECT_EQ(server.Connections(), 1);

    QnftpRun retried = Run({"ls", Url()}, config);
    EXPECT_EQ(retried.exit_code, 0) << retried.err;
    EXPECT_NE(retried.err.find("(retry 1 of 2)"), std::string::npos) << retried.err;
    EXPECT_EQ(server.Connections(), 3);

    // -4 on the command line is the choice, whatever family the file asks for; and the
    // file's is not forced on an address of the other family.
    std::string v6 = Write("ipv6\n");
    QnftpRun four = Run({"-4", "ls", Url()}, v6);
    EXPECT_EQ(four.exit_code, 0) << four.err;
    QnftpRun literal = Run({"ls", Url()}, v6);
    EXPECT_EQ(literal.exit_code, 0) << literal.err;

    // A clash that only the file and the command line together make names the file.
    std::string key = Write("key = /etc/ssl/private/mine.pem\n");
    QnftpRun clash = Run({"ls", Url()}, key);
    EXPECT_EQ(clash.exit_code, 1);
    EXPECT_NE(clash.err.find("--key goes with --cert (with the settings of " + key +
                             "; --no-config runs without them)"),
              std::string::npos)
        << clash.err;
}

TEST_F(QnftpConfig, FoundUnderXdgConfigHomeOrTheHomeDirectory) {
    std::string home = dir / "home";
    std::string xdg = dir / "xdg";
    // Both exist: XDG_CONFIG_HOME wins; a relative one is ignored.
    Write("verbose\n", 0644, "home/.config/qnftp/config");
    Write("no-epsv\n", 0644, "xdg/qnftp/config");
    struct Case {
        std::string xdg;
        bool verbose;
    } cases[] = {{xdg, false}, {"", true}, {"relative/dir", true}};
    for (const Case& c : cases) {
        QnftpSetup setup = QnftpSetup().Env("HOME", home).Env("XDG_CONFIG_HOME", c.xdg);
        setup.env["QNFTP_CONFIG"] = "";  // unset
        QnftpRun run = Run({"ls", Url()}, "", setup);
        ASSERT_EQ(run.exit_code, 0) << c.xdg << ": " << run.err;
        EXPECT_EQ(run.err.find("> USER alice") != std::string::npos, c.verbose) << c.xdg;
    }
    // No file at all is no error; a file QNFTP_CONFIG names must be there.
    QnftpSetup empty = QnftpSetup().Env("HOME", dir / "nowhere").Env("XDG_CONFIG_HOME", "");
    empty.env["QNFTP_CONFIG"] = "";
    EXPECT_EQ(Run({"ls", Url()}, "", empty).exit_code, 0);
    QnftpRun missing = Run({"ls", Url()}, dir / "missing");
    EXPECT_EQ(missing.exit_code, 1) << missing.err;
    EXPECT_NE(missing.err.find("cannot read the configuration file " + (dir / "missing")),
              std::string::npos)
        << missing.err;
}

TEST_F(QnftpConfig, RefusedWhenOthersCouldHaveWrittenIt) {
    struct Case {
        mode_t mode;
        bool refused;
    } cases[] = {{0600, false}, {0644, false}, {0400, false},
                 {0664, true},  {0646, true},  {0666, true}};
    for (const Case& c : cases) {
        std::string config = Write("verbose\n", c.mode);
        int connections = server.Connections();
        QnftpRun run = Run({"ls", Url()}, config);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.mode));
        if (!c.refused) {
            EXPECT_EQ(run.exit_code, 0) << mode << ": " << run.err;
            continue;
        }
        EXPECT_EQ(run.exit_code, 1) << mode;
        EXPECT_NE(run.err.find("the configuration file " + config +
                               " is refused: others can change it (mode " + mode +
                               "); chmod go-w " + config + " (--no-config runs without it)"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(server.Connections(), connections) << "connected with a refused file";
        // A way round it.
        EXPECT_EQ(Run({"--no-config", "ls", Url()}, config).exit_code, 0);
        EXPECT_EQ(Run({"ls", Url()}, "/dev/null").exit_code, 0);
    }

    // Another owner's file (root can make one).
    if (::geteuid() == 0) {
        std::string config = Write("verbose\n", 0644);
        ASSERT_EQ(::chown(config.c_str(), 65534, 65534), 0);
        QnftpRun run = Run({"ls", Url()}, config);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_NE(run.err.find("is refused: it belongs to another user"), std::string::npos)
            << run.err;
    }
}

TEST_F(QnftpConfig, MistakesNameTheFileAndLineAndNothingIsSent) {
    struct Case {
        std::string text;
        std::string message;  // after "qnftp: PATH:"
    } cases[] = {
        {"tls\n\nretry = lots\n", "3: --retry needs a number from 0 to 100, not 'lots'"},
        {"[files.example]\nparallel = 99\n", "2: --parallel needs a number from 1 to 16, not '99'"},
        {"limit-rate = fast\n", "1: --limit-rate needs a rate in bytes a second"},
        {"# x\nrecursive\n", "2: unknown setting 'recursive'"},
        {"password = secret\n", "1: passwords do not go in this file"},
        // A host's section is checked even when the run goes elsewhere.
        {"[other.example]\ntimeout = 0\n", "2: --timeout needs a number from 1 to 600, not '0'"},
    };
    for (const Case& c : cases) {
        std::string config = Write(c.text);
        QnftpRun run = Run({"ls", Url()}, config);
        EXPECT_EQ(run.exit_code, 1) << c.text;
        EXPECT_NE(run.err.find("qnftp: " + config + ":" + c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(QnftpConfig, AProxyPasswordOnlyInAFileNoOneElseCanRead) {
    // The proxy is never used: noproxy takes the fake server's address.
    std::string text = "proxy = socks5://bob:hunter2@127.0.0.2:1\nnoproxy = 127.0.0.1\n";
    std::string readable = Write(text, 0644);
    QnftpRun refused = Run({"ls", Url()}, readable);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find(readable +
                               ":1: the proxy URL holds a password, so only you may read the "
                               "file: chmod 600 " +
                               readable),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.err.find("hunter2"), std::string::npos) << refused.err;

    std::string private_file = Write(text, 0600);
    QnftpRun taken = Run({"-v", "ls", Url()}, private_file);
    EXPECT_EQ(taken.exit_code, 0) << taken.err;
    EXPECT_EQ(taken.err.find("hunter2"), std::string::npos) << taken.err;
    EXPECT_TRUE(Sent(server, "LIST") || Sent(server, "MLSD")) << taken.err;
}

}  // namespace
}  // namespace qnf::test
