// Transfers that go wrong: a cancel, a lost control connection, a failed
// rebuild. The client stays usable whenever the server can be reached.
#include <chrono>

#include "data/stream_fixture.h"
#include "frame/handles.h"

namespace qnf::test {
namespace {

// The callback is a plain function without captures, so it records into a global, which a test
// must clear before it registers the event.
std::vector<DWORD> g_cancels;
void OnCancel(HCLIENT, UINT, DWORD error, DWORD_PTR) {
    g_cancels.push_back(error);
}

TEST_F(StreamTest, CancelThenCloseResetsWithNoop) {
    g_cancels.clear();
    server.Once("RETR", Download{.chunks = {std::string(4096, 'a'), std::string(4096, 'b')},
                                 .pause = Millis(200)});
    HCLIENT h = Login();
    FtpRegisterEvent(h, FTP_EVENT_CANCEL, OnCancel, 0);
    ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
    ASSERT_EQ(FtpOpenFileA(h, "big", FTP_FILE_READ), 150);
    char data[4096];
    // This takes only the first chunk, so the second is still undelivered when the cancel comes
    // and the close has something to drain.
    ASSERT_EQ(FtpRead(h, data, sizeof data), 4096);
    // The cancel itself succeeds with 0; the next read is what reports it.
    ASSERT_EQ(FtpCancel(h), 0);
    EXPECT_EQ(FtpRead(h, data, sizeof data), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_CANCELED));

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FtpCloseFile(h), 200) << "the NOOP that proves the connection is in step";
    auto took = std::chrono::steady_clock::now() - start;
    // The bound is 900 ms instead of 1000 to leave some slack in the timing.
    EXPECT_GE(took, std::chrono::milliseconds(900)) << "the drain waits for a quiet second";
    EXPECT_EQ(g_cancels, (std::vector<DWORD>{ERROR_FTP_CANCELED, ERROR_FTP_CANCELED}));

    // A second transfer on the same handle checks the reset: a leftover reply from the cancelled
    // one would be taken as the answer to this RETR, and 150 would not match.
    server.Once("RETR", Download{.chunks = {"next"}});
    ASSERT_EQ(FtpOpenFileA(h, "small", FTP_FILE_READ), 150);
    EXPECT_EQ(ReadAll(h, 100), std::vector<std::string>{"next"});
    EXPECT_EQ(FtpCloseFile(h), 226);
    FtpDisconnect(h);
}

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
    // This answers the PWD of the first connection. The path between the quotes is what the
    // rebuild sends back as CWD, before it asks PWD again.
    server.Once("PWD", "257 \"/home/bob/work\" is the current directory");
    HCLIENT h = Login();
    ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
    ASSERT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), 150);
    EXPECT_EQ(ReadAll(h, 100), std::vector<std::string>{"partial"});
    // The data connection closed normally, so reading showed nothing wrong and only the close
    // finds the loss. It rebuilds the connection and still reports the original read error.
    EXPECT_EQ(FtpCloseFile(h), FTP_ERROR) << "no final reply: the transfer is not complete";
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_READ));
    EXPECT_EQ(FtpGetBytesCopied(h), 0u) << "counters are cleared by the rebuild";
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForConnections(2));
    // Connections count from 0, so 1 is the rebuilt one. Waiting for its end makes sure that QUIT
    // is in the list before the comparison.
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
    // The error is now the failed rebuild, not the lost reply as in the test above.
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_RESYNC));
    // The handle is already gone, which is why this test ends without FtpDisconnect.
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
}

}  // namespace
}  // namespace qnf::test
