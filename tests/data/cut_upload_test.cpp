// An upload whose data connection the server cut off is no complete upload, whatever final
// reply the server sends: the close reports the failed send, after reading that reply so that
// the next command finds the connection in step.
#include <string>

#include "events/event_driven.h"
#include "support/stream_fixture.h"
#include "support/tls_fixture.h"

namespace qnf::test {
namespace {

QNFLRESULT Ignore(QNFHWND, uint32_t, QNFWPARAM, QNFLPARAM) {
    return 0;
}

// Takes `keep` bytes of the upload, resets the data connection after `pause` (and notes an
// empty upload once it has), and then says the transfer went well.
Handler CutOff(std::size_t keep, Millis pause = Millis(0)) {
    return [keep, pause](FakeFtpConnection& c, const std::string&) {
        c.Reply("150 Ok to send data.");
        if (!c.OpenData()) return;
        std::string got;
        char chunk[16384];
        while (got.size() < keep) {
            long n = c.data_stream()->Read(chunk, sizeof chunk);
            if (n <= 0) break;
            got.append(chunk, static_cast<std::size_t>(n));
        }
        c.Pause(pause);
        c.CloseData(true);
        c.log().AddUpload("");
        c.Reply("226 Transfer complete.");
    };
}

using CutUpload = OverEachChannel<StreamTest>;
QNF_OVER_EACH_CHANNEL(CutUpload);

// The sends after the reset fail, in a write or only in the close's flush; either way the
// close fails.
TEST_P(CutUpload, ResetMidwayFailsTheClose) {
    server.Once("STOR", CutOff(65536));
    HCLIENT h = Login();
    ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
    ASSERT_EQ(FtpOpenFileA(h, "up", FTP_FILE_WRITE), 150);
    const std::string file = Pattern(32 << 20, 3);  // far more than the sockets hold
    for (std::size_t at = 0; at < file.size(); at += 4096) {
        if (FtpWrite(h, file.data() + at, 4096) != 4096) {
            EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_WRITE));
            break;
        }
    }
    FtpSetLastError(ERROR_FTP_NONE);
    EXPECT_EQ(FtpCloseFile(h), FTP_ERROR) << "the server's 226 does not make it whole";
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_WRITE));
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200) << "in step after the close";
    FtpDisconnect(h);
}

class CutEventDrivenUpload : public StreamTest {
  protected:
    void SetUp() override {
        StreamTest::SetUp();
        window = QnfWinCreateWindow(&Ignore, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        if (window != nullptr) QnfWinDestroyWindow(window);
        StreamTest::TearDown();
    }
    QNFHWND window = nullptr;
};

// With a notification window the writes leave what the socket would not take buffered, and
// the close's flush is the first send to meet the reset: its failure is the upload's. (The
// server waits long enough for the writes to fill the socket first.)
TEST_F(CutEventDrivenUpload, AFinalFlushThatFailsFailsTheClose) {
    server.Once("STOR", CutOff(0, Millis(1000)));
    HCLIENT h = Login();
    ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
    ASSERT_EQ(FtpAsyncNotify(h, window, kNotifyMessage), 0) << LastError();
    ASSERT_EQ(FtpOpenFileA(h, "up", FTP_FILE_WRITE), 150);
    const std::string block = Pattern(4096, 5);
    std::uint64_t taken = 0;
    for (int i = 0; i < 100000; ++i) {  // until the socket is full
        INT n = FtpWrite(h, block.data(), static_cast<INT>(block.size()));
        if (n < 0) {
            ASSERT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_RETRY));
            break;
        }
        taken += static_cast<std::uint64_t>(n);
        if (n < static_cast<INT>(block.size())) break;
    }
    ASSERT_GT(taken, FtpGetBytesCopiedEx(h)) << "bytes wait in the buffer";
    ASSERT_TRUE(server.WaitForUploads(1)) << "the server reset the data connection";
    FtpSetLastError(ERROR_FTP_NONE);
    EXPECT_EQ(FtpCloseFile(h), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_WRITE));
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    FtpDisconnect(h);
}

}  // namespace
}  // namespace qnf::test
