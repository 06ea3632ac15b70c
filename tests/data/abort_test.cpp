// A cancelled transfer: the close resets the connection and the client stays usable.
#include <chrono>

#include "frame/handles.h"
#include "support/stream_fixture.h"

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

}  // namespace
}  // namespace qnf::test
