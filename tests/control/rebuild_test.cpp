// A transfer whose control connection is lost: the client rebuilds it (login again, back
// to the same directory) and stays usable whenever the server can be reached.
#include "support/stream_fixture.h"

namespace qnf::test {
namespace {

TEST_F(StreamTest, LostControlConnectionIsRebuilt) {
    // The first connection dies during the download; the second serves the
    // rebuild: login again, back to the same directory.
    server.Once("RETR", [](FakeFtpConnection& conn, const std::string&) {
        conn.Reply("150 Here it comes");
        conn.OpenData();
        conn.SendData("partial");
        conn.CloseData();
        conn.Reset();
    });
    server.Once("PWD", "257 \"/home/bob/work\" is the current directory");
    HCLIENT h = Login();
    ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
    ASSERT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), 150);
    EXPECT_EQ(ReadAll(h, 100), std::vector<std::string>{"partial"});
    EXPECT_EQ(FtpCloseFile(h), FTP_ERROR) << "no final reply: the transfer is not complete";
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_READ));
    EXPECT_EQ(FtpGetBytesCopied(h), 0u) << "counters are cleared by the rebuild";
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForConnections(2));
    ASSERT_TRUE(server.WaitForDisconnect(1));
    EXPECT_EQ(server.Commands(1), (Lines{"USER bob", "PASS secret", "CWD /home/bob/work", "PWD",
                                         "TYPE I", "NOOP", "QUIT"}))
        << "the type is sent again: the new connection starts in ASCII";
}

TEST_F(StreamTest, FailedRebuildInvalidatesTheHandle) {
    server.Once("RETR", [](FakeFtpConnection& conn, const std::string&) {
        conn.Reply("150 Here it comes");
        conn.OpenData();
        conn.CloseData();
        conn.Reset();
    });
    // The rebuilt connection is refused at the greeting.
    server.NextConnection().Greet("421 Too many users").Close();
    HCLIENT h = Login();
    ASSERT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), 150);
    ReadAll(h, 100);
    EXPECT_EQ(FtpCloseFile(h), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_RESYNC));
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
}

}  // namespace
}  // namespace qnf::test
