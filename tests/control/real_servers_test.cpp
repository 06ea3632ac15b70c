// Login and file-system commands against real servers on loopback, each in its own tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "qnfcli32.h"
#include "support/portable.h"
#include "support/real_servers.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

// Each test runs once per server kind. A test that logs in leaves its handle in h for TearDown;
// one that uses Connect directly must disconnect by itself.
class RealServerTest : public ::testing::TestWithParam<ServerKind> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
        initialized_ = true;
        QNF_START_REAL_SERVER_OR_SKIP(server, GetParam());
    }
    void TearDown() override {
        // h is still INVALID_CLIENT when SetUp was skipped or the login helper never connected.
        if (h != INVALID_CLIENT) FtpDisconnect(h);
        server.Stop();
        if (initialized_) FtpUninitialize();
    }

    HCLIENT Connect() { return FtpConnectA("127.0.0.1", server.port(), 10); }

    void LogIn() {
        h = Connect();
        ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
        ASSERT_EQ(FtpLoginA(h, server.user().c_str(), server.password().c_str(), nullptr), 230)
            << FtpGetLastError();
    }

    // A value-returning function cannot use ASSERT, so a failure is recorded by EXPECT and the
    // caller goes on with whatever path holds, initially an empty string.
    std::string Directory() {
        char path[512] = "";
        EXPECT_EQ(FtpGetDirectoryA(h, path, sizeof path), 257);
        return path;
    }

    // Where a remote directory lies on disk: the servers either chroot the user into the
    // tree or show its full path.
    fs::path OnDisk(const std::string& remote) const {
        // With a root of /srv/t, the remote path /srv/t/home is returned unchanged, while /home
        // from a chrooted server becomes /srv/t/home. relative_path() drops the leading slash;
        // without that, joining an absolute path would discard the root.
        if (remote.rfind(server.root(), 0) == 0) return remote;
        return fs::path(server.root()) / fs::path(remote).relative_path();
    }

    RealServer server;
    HCLIENT h = INVALID_CLIENT;

  private:
    bool initialized_ = false;
};

// A file made on disk (no data connections here), owned like the directory it is in.
void MakeFile(const fs::path& file) {
    std::ofstream(file) << "content\n";
    ASSERT_TRUE(OwnLike(file, file.parent_path()));
}

TEST_P(RealServerTest, GreetingAndAWrongPassword) {
    HCLIENT c = Connect();
    ASSERT_NE(c, INVALID_CLIENT) << FtpGetLastError();
    EXPECT_EQ(FtpGetResultCode(c), 220);
    char text[256];
    EXPECT_GT(FtpGetResultStringA(c, text, sizeof text), 0);
    // A refused login keeps the client and its connection: the 530 can still be read, and the
    // handle still answers, with ERROR_FTP_NOLOGIN for a call that needs a login.
    EXPECT_EQ(FtpLoginA(c, server.user().c_str(), "not-the-password", nullptr), FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_LOGIN));
    EXPECT_EQ(FtpGetResultCode(c), 530);
    EXPECT_EQ(FtpGetServerType(c), FTP_ERROR);  // not logged in
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_NOLOGIN));
    FtpDisconnect(c);

    // A second client with the right password shows that the server still accepts logins after the
    // refusal.
    LogIn();
}

TEST_P(RealServerTest, SystemAndStatus) {
    LogIn();
    EXPECT_EQ(FtpGetServerType(h), FTP_SERVER_UNIX);
    char text[2048] = "";
    EXPECT_EQ(FtpGetSystemInfoA(h, text, sizeof text), 215);
    EXPECT_NE(std::string(text).find("UNIX"), std::string::npos) << text;
    // Emptied so that the system text from the call above cannot pass for a status text.
    text[0] = '\0';
    EXPECT_EQ(FtpGetStatusA(h, text, sizeof text), 211);
    EXPECT_NE(text[0], '\0');
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
}

TEST_P(RealServerTest, TransferParameters) {
    LogIn();
    EXPECT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
    EXPECT_EQ(FtpSetFileType(h, FILE_TYPE_ASCII), 200);
    EXPECT_EQ(FtpSetFileStructure(h, FILE_STRUCT_NONE), 200);
    EXPECT_EQ(FtpSetFileMode(h, FILE_MODE_STREAM), 200);
}

TEST_P(RealServerTest, DirectoryTree) {
    LogIn();
    const std::string start = Directory();
    const std::string name = "qnf-tree-" + std::to_string(ProcessId());
    const fs::path tree = OnDisk(start) / name;

    EXPECT_EQ(FtpCreateDirectoryA(h, name.c_str()), 257);
    ASSERT_TRUE(fs::is_directory(tree)) << tree;
    EXPECT_EQ(FtpCreateDirectoryA(h, name.c_str()), FTP_ERROR);  // already there

    EXPECT_EQ(FtpChangeDirectoryA(h, name.c_str()), 250);
    const std::string inside = Directory();
    EXPECT_EQ(fs::path(inside).filename(), name) << inside;
    EXPECT_EQ(FtpChangeDirectoryA(h, "no-such-directory"), FTP_ERROR);
    EXPECT_EQ(Directory(), inside);

    ASSERT_NO_FATAL_FAILURE(MakeFile(tree / "a.txt"));
    EXPECT_EQ(FtpRenameFileA(h, "a.txt", "b.txt"), 250);
    EXPECT_FALSE(fs::exists(tree / "a.txt"));
    EXPECT_TRUE(fs::exists(tree / "b.txt"));
    EXPECT_EQ(FtpRenameFileA(h, "a.txt", "c.txt"), FTP_ERROR);  // RNFR refused
    EXPECT_EQ(FtpRemoveFileA(h, "b.txt"), 250);
    EXPECT_FALSE(fs::exists(tree / "b.txt"));
    EXPECT_EQ(FtpRemoveFileA(h, "b.txt"), FTP_ERROR);

    INT up = FtpChangeDirectoryUp(h);
    EXPECT_TRUE(up == 200 || up == 250) << up;
    EXPECT_EQ(Directory(), start);
    EXPECT_EQ(FtpRemoveDirectoryA(h, name.c_str()), 250);
    EXPECT_FALSE(fs::exists(tree));

    EXPECT_EQ(FtpCommandA(h, "QUIT", nullptr), 221);
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerTest,
                         ::testing::Values(ServerKind::kVsftpd, ServerKind::kPureFtpd,
                                           ServerKind::kProftpd),
                         [](const ::testing::TestParamInfo<ServerKind>& info) {
                             // GoogleTest builds the test names from this, so the names must be
                             // unique and hold only letters, digits and underscores.
                             return std::string(ServerName(info.param));
                         });

}  // namespace
}  // namespace qnf::test
