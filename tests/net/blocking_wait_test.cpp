// Handlers run while a wait is in progress: they may ask whether the client
// is blocking, cancel the blocking call, or even disconnect the client.
#include <functional>

#include "qnfwin.h"
#include "support/control_fixture.h"

namespace qnf::test {
namespace {

constexpr UINT kPoke = QNF_WM_USER + 1;
std::function<void()> g_during_wait;

QNFLRESULT PokeWindow(QNFHWND, uint32_t msg, QNFWPARAM, QNFLPARAM) {
    if (msg == kPoke && g_during_wait) g_during_wait();
    return 0;
}

class BlockingWait : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        window = QnfWinCreateWindow(PokeWindow, nullptr);
        // The server pokes the window once the command has arrived, so the
        // handler runs while the client waits for the reply.
        server.Once("NOOP", [this](FakeFtpConnection& conn, const std::string&) {
            QnfWinPostMessage(window, kPoke, 0, 0);
            conn.Pause(Millis(300));
            conn.Reply("200 late");
        });
    }
    void TearDown() override {
        g_during_wait = nullptr;
        QnfWinDestroyWindow(window);
        ControlTest::TearDown();
    }
    QNFHWND window = nullptr;
};

TEST_F(BlockingWait, HandlerSeesBlockingAndCancels) {
    HCLIENT h = Connect();
    ASSERT_NE(h, INVALID_CLIENT);
    int blocking = -1, canceled = -1, nested = 0;
    g_during_wait = [&] {
        blocking = FtpIsBlocking(h);
        nested = FtpCommandA(h, "NOOP", nullptr);  // a new exchange must be refused
        canceled = FtpCancel(INVALID_CLIENT);
    };
    EXPECT_EQ(FtpIsBlocking(h), 0);
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_READ));
    EXPECT_EQ(blocking, 1);
    EXPECT_EQ(nested, FTP_ERROR);
    EXPECT_EQ(canceled, 0);
    EXPECT_EQ(FtpIsBlocking(h), 0);
    FtpDisconnect(h);
}

TEST_F(BlockingWait, HandlerDisconnectsTheClient) {
    HCLIENT h = Connect();
    ASSERT_NE(h, INVALID_CLIENT);
    g_during_wait = [&] { EXPECT_EQ(FtpDisconnect(h), 0); };
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
    EXPECT_EQ(FtpGetSocket(h), -1);
}

TEST_F(BlockingWait, CancelWithoutBlockingCallNeedsAValidHandle) {
    EXPECT_EQ(FtpCancel(INVALID_CLIENT), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
    HCLIENT h = Connect();
    EXPECT_EQ(FtpCancel(h), FTP_ERROR) << "no data connection to cancel";
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_DATACLOSED));
    EXPECT_EQ(FtpIsBlocking(INVALID_CLIENT), 0);
    FtpDisconnect(h);
}

}  // namespace
}  // namespace qnf::test
