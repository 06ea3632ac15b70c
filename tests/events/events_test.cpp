// Event delivery: the callback first, then the event window's message.
#include <string>
#include <vector>

#include "qnfwin.h"
#include "support/control_fixture.h"

namespace qnf::test {
namespace {

// Each test connects a client, registers a callback, a window or both, and sends NOOP to raise the
// command event. The callback and the window procedure append to one shared log, so a single
// comparison shows who was told and in what order. The fixture empties that log and creates a new
// window before each test.
constexpr UINT kEventMessage = QNF_WM_USER + 7;

// Global because the callback and the window procedure are plain functions with no access to the
// fixture.
std::vector<std::string> g_order;
QNFLPARAM g_lastLParam = 0;
QNFWPARAM g_lastWParam = 0;

// Logs event, error and registered parameter in that order: a successful command registered with 9
// gives "callback 128 0 9".
void OnCommand(HCLIENT, UINT event, DWORD error, DWORD_PTR param) {
    g_order.push_back("callback " + std::to_string(event) + " " + std::to_string(error) + " " +
                      std::to_string(param));
}

QNFLRESULT EventWindow(QNFHWND, uint32_t msg, QNFWPARAM wParam, QNFLPARAM lParam) {
    if (msg == kEventMessage) {
        g_order.push_back("window");
        g_lastWParam = wParam;
        g_lastLParam = lParam;
        return 42;
    }
    return 0;
}

class Events : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        g_order.clear();
        window = QnfWinCreateWindow(EventWindow, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        QnfWinDestroyWindow(window);
        ControlTest::TearDown();
    }
    QNFHWND window = nullptr;
};

TEST_F(Events, CallbackFirstThenWindowMessage) {
    HCLIENT h = Connect();
    ASSERT_NE(h, INVALID_CLIENT);
    ASSERT_EQ(FtpRegisterEvent(h, FTP_EVENT_COMMAND, OnCommand, 9), 0);
    ASSERT_EQ(FtpEnableEvents(h, window, kEventMessage), 0);

    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    EXPECT_EQ(g_order, (std::vector<std::string>{"callback 128 0 9", "window"}));
    EXPECT_EQ(g_lastWParam, static_cast<QNFWPARAM>(h));
    // The low word holds the event, 0x80 or 128 for a command; the high word holds the error, zero
    // here.
    EXPECT_EQ(g_lastLParam, 0x80);

    g_order.clear();
    server.Once("NOOP", "550 No such file");
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), FTP_ERROR);
    EXPECT_EQ(g_order.size(), 2u);
    // The 550 reply arrives as ERROR_FTP_ACCESS, cut to 16 bits and shifted above the event bits.
    EXPECT_EQ(g_lastLParam, static_cast<QNFLPARAM>(0x80 | ((ERROR_FTP_ACCESS & 0xFFFF) << 16)));

    // Window delivery off: only the callback remains.
    FtpDisableEvents(h);
    g_order.clear();
    FtpCommandA(h, "NOOP", nullptr);
    EXPECT_EQ(g_order, (std::vector<std::string>{"callback 128 0 9"}));
    FtpDisconnect(h);
}

TEST_F(Events, RegistrationByMask) {
    HCLIENT h = Connect();
    ASSERT_NE(h, INVALID_CLIENT);
    // Read and write together; the bits above the twelve events are ignored.
    ASSERT_EQ(FtpRegisterEvent(h, 0x30 | 0x1000 | 0x80000000u, OnCommand, 5), 0);
    ASSERT_EQ(FtpRegisterEvent(h, FTP_EVENT_COMMAND, OnCommand, 6), 0);
    // A null callback clears the entry for the masked events, so the parameter 7 is never
    // delivered.
    ASSERT_EQ(FtpRegisterEvent(h, FTP_EVENT_COMMAND, nullptr, 7), 0);  // removes it again
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    // The read and write callbacks are still registered, but NOOP raises neither event, and no
    // window was enabled.
    EXPECT_TRUE(g_order.empty());
    FtpDisconnect(h);
}

TEST_F(Events, EnableChecksWindowAndMessage) {
    HCLIENT h = Connect();
    // One below QNF_WM_USER, the first message number left to applications, so it must be refused
    // even with a valid window.
    EXPECT_EQ(FtpEnableEvents(h, window, QNF_WM_USER - 1), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    QNFHWND dead = QnfWinCreateWindow(EventWindow, nullptr);
    QnfWinDestroyWindow(dead);
    EXPECT_EQ(FtpEnableEvents(h, dead, kEventMessage), FTP_ERROR);
    EXPECT_EQ(FtpEnableEvents(h, nullptr, 0), 0) << "null turns window delivery off";
    EXPECT_EQ(FtpEnableEvents(INVALID_CLIENT, window, kEventMessage), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
    EXPECT_EQ(FtpFreezeEvents(h, 1), 0) << "no notification window: nothing to freeze";
    FtpDisconnect(h);
}

HCLIENT g_releasing = INVALID_CLIENT;
// Releases the client while the library is still inside the command that raised the event. The
// handle is noted afterwards, which shows that the disconnect returned to the callback.
void DisconnectFromCallback(HCLIENT h, UINT, DWORD, DWORD_PTR) {
    FtpDisconnect(h);
    g_releasing = h;
}

TEST_F(Events, CallbackMayReleaseTheClient) {
    HCLIENT h = Connect();
    FtpRegisterEvent(h, FTP_EVENT_COMMAND, DisconnectFromCallback, 0);
    FtpEnableEvents(h, window, kEventMessage);
    // The command still returns its reply code, although its client was released before it
    // finished.
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    EXPECT_EQ(g_releasing, h);
    EXPECT_TRUE(g_order.empty()) << "no window message after the release";
    // The handle no longer resolves to a client once the callback has released it.
    EXPECT_EQ(FtpGetSocket(h), -1);
}

}  // namespace
}  // namespace qnf::test
