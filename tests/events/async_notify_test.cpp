// Asynchronous notification: the arguments FtpAsyncNotify takes, the chain of
// window procedures, event-driven transfers plain and over TLS against the
// fake server, and notifications held while events are frozen.
#include <algorithm>
#include <thread>

#include "events/event_driven.h"
#include "frame/client.h"
#include "frame/handles.h"
#include "platform/winsock.h"
#include "support/tls_fixture.h"

namespace qnf::test {
namespace {

// The application's own window procedure: counts what reaches it.
std::vector<uint32_t> g_seen;
QNFLRESULT AppWindow(QNFHWND, uint32_t msg, QNFWPARAM, QNFLPARAM) {
    g_seen.push_back(msg);
    return 77;
}

std::vector<UINT> g_events;
void Record(HCLIENT, UINT event, DWORD, DWORD_PTR) {
    g_events.push_back(event);
}

long Count(const std::vector<UINT>& events, UINT event) {
    return std::count(events.begin(), events.end(), event);
}

class AsyncNotify : public TlsTest {
  protected:
    void SetUp() override {
        TlsTest::SetUp();
        g_seen.clear();
        g_events.clear();
        window = QnfWinCreateWindow(&AppWindow, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        if (window != nullptr) QnfWinDestroyWindow(window);
        TlsTest::TearDown();
    }
    HCLIENT Plain() {
        HCLIENT h = FtpConnectA("127.0.0.1", server.port(), 5);
        if (h != INVALID_CLIENT) FtpLoginA(h, "bob", "secret", nullptr);
        FtpSetPassiveMode(h, 1);
        return h;
    }
    void Pump() {
        QNFMSG msg;
        while (QnfWinPeekMessage(&msg, nullptr, 0, 0, QNF_PM_REMOVE)) QnfWinDispatchMessage(&msg);
    }
    QNFHWND window = nullptr;
};

TEST_F(AsyncNotify, RefusesWhatItCannotUse) {
    HCLIENT h = Plain();
    ASSERT_NE(h, INVALID_CLIENT);
    QNFHWND foreign = nullptr;
    std::thread([&] { foreign = QnfWinCreateWindow(&AppWindow, nullptr); }).join();
    struct Case {
        const char* name;
        HWND hWnd;
        UINT msg;
        DWORD error;
    } cases[] = {
        {"not a window", reinterpret_cast<HWND>(0x1234), kNotifyMessage, ERROR_FTP_PARAMETER},
        {"message below WM_USER", window, QNF_WM_USER - 1, ERROR_FTP_PARAMETER},
        {"another thread's window", foreign, kNotifyMessage, ERROR_FTP_PARAMETER},
    };
    for (const Case& c : cases) {
        FtpSetLastError(0);
        EXPECT_EQ(FtpAsyncNotify(h, c.hWnd, c.msg), FTP_ERROR) << c.name;
        EXPECT_EQ(FtpGetLastError(), c.error) << c.name;
        EXPECT_EQ(GetClientRecord(h)->notifyWindow, nullptr) << c.name;
    }
    EXPECT_EQ(QnfWinGetWindowProc(window), &AppWindow);
    EXPECT_EQ(FtpAsyncNotify(INVALID_CLIENT, window, kNotifyMessage), FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
    EXPECT_EQ(FtpAsyncNotify(h, nullptr, 0), 0) << "no window: nothing to check";

    // While a data connection is open.
    server.On("RETR", Download{.chunks = {"abc"}, .pause = Millis(200)});
    ASSERT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), 150);
    EXPECT_EQ(FtpAsyncNotify(h, window, kNotifyMessage), FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_BLOCKED));
    FtpCloseFile(h);

    // From inside an event callback.
    static HCLIENT s_h;
    static QNFHWND s_window;
    static INT s_result;
    static DWORD s_error;
    s_h = h;
    s_window = window;
    FtpRegisterEvent(
        h, FTP_EVENT_COMMAND,
        [](HCLIENT, UINT, DWORD, DWORD_PTR) {
            s_result = FtpAsyncNotify(s_h, s_window, kNotifyMessage);
            s_error = FtpGetLastError();
        },
        0);
    FtpCommandA(h, "NOOP", nullptr);
    EXPECT_EQ(s_result, FTP_ERROR);
    EXPECT_EQ(s_error, static_cast<DWORD>(ERROR_FTP_BLOCKED));
    FtpDisconnect(h);
    // Destroyed from its own thread only; it is gone with that thread's queue anyway.
}

TEST_F(AsyncNotify, SubclassesPassesEverythingOnAndGivesTheProcedureBack) {
    HCLIENT h = Plain();
    ASSERT_NE(h, INVALID_CLIENT);
    ASSERT_EQ(FtpAsyncNotify(h, window, kNotifyMessage), 0);
    EXPECT_NE(QnfWinGetWindowProc(window), &AppWindow);
    EXPECT_EQ(QnfWinSendMessage(window, QNF_WM_USER + 500, 0, 0), 77);
    EXPECT_EQ(QnfWinSendMessage(window, kNotifyMessage, 0, ws::FD_CLOSE), 77);
    EXPECT_EQ(g_seen, (std::vector<uint32_t>{QNF_WM_USER + 500, kNotifyMessage}));
    EXPECT_EQ(g_events, std::vector<UINT>{}) << "no callback registered yet";

    // A second window replaces the first, which gets its procedure back.
    QNFHWND second = QnfWinCreateWindow(&AppWindow, nullptr);
    ASSERT_EQ(FtpAsyncNotify(h, second, kNotifyMessage), 0);
    EXPECT_EQ(QnfWinGetWindowProc(window), &AppWindow);
    EXPECT_NE(QnfWinGetWindowProc(second), &AppWindow);
    ASSERT_EQ(FtpAsyncNotify(h, nullptr, 0), 0);
    EXPECT_EQ(QnfWinGetWindowProc(second), &AppWindow);
    EXPECT_EQ(GetClientRecord(h)->notifyWindow, nullptr);

    // Destroying the window gives it its procedure back (last message
    // included) and the client forgets it: later data connections are not
    // registered, and a download waits as usual.
    ASSERT_EQ(FtpAsyncNotify(h, second, kNotifyMessage), 0);
    g_seen.clear();
    QnfWinDestroyWindow(second);
    EXPECT_EQ(g_seen, (std::vector<uint32_t>{QNF_WM_DESTROY, QNF_WM_NCDESTROY}));
    EXPECT_EQ(GetClientRecord(h)->notifyWindow, nullptr);
    server.On("RETR", Download{.chunks = {"one", "two"}, .pause = Millis(50)});
    EXPECT_EQ(ReadAll(h, "f"), "onetwo");
    g_seen.clear();
    Pump();
    EXPECT_EQ(g_seen, std::vector<uint32_t>{}) << "no notification posted anywhere";
    FtpDisconnect(h);
}

TEST_F(AsyncNotify, ReleasingTheClientGivesTheProcedureBack) {
    HCLIENT h = Plain();
    ASSERT_EQ(FtpAsyncNotify(h, window, kNotifyMessage), 0);
    FtpDisconnect(h);
    EXPECT_EQ(QnfWinGetWindowProc(window), &AppWindow);
}

TEST_F(AsyncNotify, ConnectNotificationsCarryTheirError) {
    HCLIENT h = Plain();
    ASSERT_EQ(FtpAsyncNotify(h, window, kNotifyMessage), 0);
    FtpRegisterEvent(h, FTP_EVENT_OPENDATA, &Record, 0);
    QnfWinSendMessage(window, kNotifyMessage, 0, ws::WSAMAKESELECTREPLY(ws::FD_CONNECT, 0));
    FtpSetLastError(0);
    QnfWinSendMessage(window, kNotifyMessage, 0,
                      ws::WSAMAKESELECTREPLY(ws::FD_CONNECT, ws::WSAECONNREFUSED));
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_CONNECT));
    EXPECT_EQ(g_events, (std::vector<UINT>{FTP_EVENT_OPENDATA, FTP_EVENT_OPENDATA}));
    FtpDisconnect(h);
}

class EventDrivenFake : public AsyncNotify, public ::testing::WithParamInterface<bool> {
  protected:
    bool Tls() const { return GetParam(); }
    HCLIENT Open() {
        if (!Tls()) return Plain();
        ServeExplicit(tls);
        return ConnectAndLogin();
    }
    FakeTls tls;
};

TEST_P(EventDrivenFake, DownloadIsByteExactAndEndsWithTheClose) {
    std::string file = Pattern(700000, 3);
    server.On("RETR", Download{.chunks = {file.substr(0, 1000), file.substr(1000, 300000),
                                          file.substr(301000)},
                               .pause = Millis(30)});
    HCLIENT h = Open();
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    EventDriven run;
    run.h = h;
    run.chunk = 40000;
    EXPECT_EQ(run.Run("big.bin", FTP_FILE_READ), 226) << run.error;
    EXPECT_EQ(run.received.size(), file.size());
    EXPECT_TRUE(run.received == file);
    ASSERT_FALSE(run.events.empty());
    EXPECT_GT(Count(run.events, FTP_EVENT_READDATA), 2);
    EXPECT_LE(Count(run.events, FTP_EVENT_CLOSEDATA), 1);
    FtpDisconnect(h);
}

// A handler that reads until ERROR_FTP_RETRY: a read that leaves bytes behind asks for one
// more read event only when none is queued, so the end of the data finds no backlog of them.
TEST_P(EventDrivenFake, ReadingUntilRetryLeavesNoReadEventsQueued) {
    std::string file = Pattern(8 << 20, 7);
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < file.size(); at += 65536)
        chunks.push_back(file.substr(at, 65536));
    server.On("RETR", Download{.chunks = chunks});
    HCLIENT h = Open();
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    EventDriven run;
    run.h = h;
    run.chunk = 4096;
    EXPECT_EQ(run.Run("big.bin", FTP_FILE_READ), 226) << run.error;
    EXPECT_TRUE(run.received == file);
    std::vector<UINT> late(run.events.begin() + static_cast<long>(run.eventsAtDone),
                           run.events.end());
    // At most the one the last read asked for and the socket layer's own.
    EXPECT_LE(Count(late, FTP_EVENT_READDATA), 2) << "read events queued at the end of the data";
    FtpDisconnect(h);
}

TEST_P(EventDrivenFake, UploadIsByteExactAndDrivenByWriteEvents) {
    // The server takes its time before it reads: the socket fills, and the
    // rest has to wait for write events.
    server.On("STOR", [](FakeFtpConnection& c, const std::string&) {
        c.Reply("150 Ok to send data.");
        c.OpenData();
        c.Pause(Millis(300));
        c.log().AddUpload(c.ReceiveData());
        c.CloseData();
        c.Reply("226 Transfer complete.");
    });
    HCLIENT h = Open();
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    FtpSetBufferSize(h, 16384);
    EventDriven run;
    run.h = h;
    run.chunk = 10000;
    run.toSend = Pattern(12000000, 5);  // far more than the socket takes at once
    EXPECT_EQ(run.Run("up.bin", FTP_FILE_WRITE), 226) << run.error;
    ASSERT_TRUE(server.WaitForUploads(1));
    EXPECT_EQ(server.Uploads()[0].size(), run.toSend.size());
    EXPECT_TRUE(server.Uploads()[0] == run.toSend);
    // A TLS record goes out whole (its sends wait for room), so only plain
    // writes come back for the rest.
    EXPECT_GT(Count(run.events, FTP_EVENT_WRITEDATA), Tls() ? 0 : 1);
    FtpDisconnect(h);
}

// A full handshake ends with the server's message, and data sent right
// behind it comes in the same read: the socket has nothing more to report,
// yet the window must hear of that data. (The server keeps the connection
// open until the client closes it, so no close notification can stand in.)
TEST_F(AsyncNotify, DataThatCameWithTheHandshakeIsReported) {
    FakeTls tls12("", TLS1_2_VERSION);
    server.On("AUTH", tls12.Auth());
    server.On("PBSZ", "200 PBSZ=0");
    SSL_CTX* ctx = tls12.ctx();
    server.On("PROT", [ctx](FakeFtpConnection& c, const std::string&) {
        c.set_data_layer([ctx](std::unique_ptr<Stream> plain) -> std::unique_ptr<Stream> {
            auto t = std::make_unique<TlsStream>(std::move(plain), ctx);
            // Another session context: no resumption, so the server finishes last.
            static const unsigned char kOther[] = "fresh";
            SSL_set_session_id_context(t->ssl(), kOther, sizeof kOther - 1);
            if (!t->Handshake(kWaitTimeout, /*hold_final=*/true)) return nullptr;
            return t;
        });
        c.Reply("200 PROT ok.");
    });
    std::string file = Pattern(3000, 9);
    server.On("RETR", [file](FakeFtpConnection& c, const std::string&) {
        c.Reply("150 Here it comes.");
        if (!c.OpenData()) return;
        TlsStream* t = DataTls(c);
        t->Write(file);
        t->Flush();  // the last handshake message and the data in one segment
        c.ReceiveData();
        c.CloseData();
        c.Reply("226 Done.");
    });
    HCLIENT h = ConnectAndLogin();
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    EventDriven run;
    run.h = h;
    run.stopAt = file.size();
    EXPECT_EQ(run.Run("f", FTP_FILE_READ, 3000), 226) << run.error;
    EXPECT_TRUE(run.received == file);
    FtpDisconnect(h);
}

INSTANTIATE_TEST_SUITE_P(Channels, EventDrivenFake, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tls" : "Plain"; });

TEST_F(AsyncNotify, NotificationsHeldWhileFrozenAreDeliveredAfter) {
    HCLIENT h = Plain();
    ASSERT_NE(h, INVALID_CLIENT);
    // The data comes late: until then the socket has no read of its own to
    // report beside the held ones.
    server.On("RETR", [](FakeFtpConnection& c, const std::string&) {
        c.Reply("150 Here it comes.");
        if (!c.OpenData()) return;
        c.Pause(Millis(500));
        c.SendData("0123456789");
        c.CloseData();
        c.Reply("226 Done.");
    });
    ASSERT_EQ(FtpAsyncNotify(h, window, kNotifyMessage), 0);
    ASSERT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), 150);
    FtpRegisterEvent(h, FTP_EVENT_READDATA | FTP_EVENT_CLOSEDATA | FTP_EVENT_WRITEDATA, &Record, 0);
    ASSERT_EQ(FtpFreezeEvents(h, 1), 0);
    auto socket = static_cast<QNFWPARAM>(GetClientRecord(h)->dataSocket);
    for (int i = 0; i < 3; ++i) QnfWinSendMessage(window, kNotifyMessage, socket, ws::FD_READ);
    QnfWinSendMessage(window, kNotifyMessage, socket, ws::FD_CLOSE);
    EXPECT_EQ(g_events, std::vector<UINT>{}) << "nothing delivered while frozen";
    EXPECT_EQ(GetClientRecord(h)->heldNotifications,
              static_cast<DWORD>(ws::FD_READ | ws::FD_CLOSE));

    // The freeze ends: one read for the held read, one for the held close.
    g_seen.clear();
    ASSERT_EQ(FtpFreezeEvents(h, 0), 0);
    QNFMSG msg;
    std::vector<QNFLPARAM> posted;
    while (QnfWinPeekMessage(&msg, window, kNotifyMessage, kNotifyMessage, QNF_PM_NOREMOVE) &&
           QnfWinPeekMessage(&msg, window, kNotifyMessage, kNotifyMessage, QNF_PM_REMOVE)) {
        posted.push_back(msg.lParam);
        QnfWinDispatchMessage(&msg);
    }
    // The socket layer's own write notification may be queued too.
    EXPECT_EQ(std::count(posted.begin(), posted.end(), ws::FD_READ), 2);
    EXPECT_EQ(Count(g_events, FTP_EVENT_READDATA), 2);
    FtpRegisterEvent(h, 0xFFF, nullptr, 0);
    FtpCloseFile(h);
    FtpDisconnect(h);
}

TEST_F(AsyncNotify, NotificationsOfAClosedDataConnectionRaiseNothing) {
    HCLIENT h = Plain();
    ASSERT_NE(h, INVALID_CLIENT);
    server.On("RETR", Download{.chunks = {"0123456789"}});
    ASSERT_EQ(FtpAsyncNotify(h, window, kNotifyMessage), 0);
    ASSERT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), 150);
    auto socket = static_cast<QNFWPARAM>(GetClientRecord(h)->dataSocket);
    FtpRegisterEvent(h, FTP_EVENT_READDATA | FTP_EVENT_CLOSEDATA | FTP_EVENT_WRITEDATA, &Record, 0);
    FtpCloseFile(h);
    Pump();
    g_events.clear();
    for (long event : {ws::FD_READ, ws::FD_WRITE, ws::FD_CLOSE})
        QnfWinSendMessage(window, kNotifyMessage, socket, event);
    EXPECT_EQ(g_events, std::vector<UINT>{});
    FtpRegisterEvent(h, 0xFFF, nullptr, 0);
    FtpDisconnect(h);
}

TEST_F(AsyncNotify, AHeldWriteComesBackAsAWrite) {
    HCLIENT h = Plain();
    server.On("STOR", Upload{});
    ASSERT_EQ(FtpAsyncNotify(h, window, kNotifyMessage), 0);
    ASSERT_EQ(FtpOpenFileA(h, "up", FTP_FILE_WRITE), 150);
    ASSERT_EQ(FtpFreezeEvents(h, 1), 0);
    auto socket = static_cast<QNFWPARAM>(GetClientRecord(h)->dataSocket);
    QnfWinSendMessage(window, kNotifyMessage, socket, ws::FD_WRITE);
    Pump();  // the socket layer's own first write notification, if it came
    ASSERT_EQ(FtpFreezeEvents(h, 0), 0);
    QNFMSG msg;
    ASSERT_TRUE(QnfWinPeekMessage(&msg, window, kNotifyMessage, kNotifyMessage, QNF_PM_REMOVE));
    EXPECT_EQ(msg.lParam, ws::FD_WRITE);
    FtpCloseFile(h);
    FtpDisconnect(h);
}

TEST_F(AsyncNotify, WholeFileTransfersRunWithoutTheWindowAndGetItBack) {
    HCLIENT h = Plain();
    ASSERT_EQ(FtpAsyncNotify(h, window, kNotifyMessage), 0);
    server.On("SIZE", "213 5");
    server.On("RETR", Download{.chunks = {"hello"}});
    static HWND s_during;
    static HCLIENT s_h;
    s_during = reinterpret_cast<HWND>(1);
    s_h = h;
    FtpRegisterEvent(
        h, FTP_EVENT_GETFILE,
        [](HCLIENT, UINT, DWORD, DWORD_PTR) { s_during = GetClientRecord(s_h)->notifyWindow; }, 0);
    TempDir dir;
    ASSERT_NE(FtpGetFileA(h, (dir.path() + "/f").c_str(), "f", 0), FTP_ERROR) << LastError();
    EXPECT_EQ(s_during, nullptr);
    EXPECT_EQ(GetClientRecord(h)->notifyWindow, window);
    FtpDisconnect(h);
}

TEST_F(AsyncNotify, TheRebuildInstallsTheWindowAgain) {
    HCLIENT h = Plain();
    ASSERT_NE(h, INVALID_CLIENT);
    ASSERT_EQ(FtpAsyncNotify(h, window, kNotifyMessage), 0);
    QNFWNDPROC ours = QnfWinGetWindowProc(window);
    // The final reply never comes and the control connection closes: the
    // library rebuilds it.
    server.Once("RETR", [](FakeFtpConnection& c, const std::string&) {
        c.Reply("150 Here it comes");
        c.OpenData();
        c.CloseData();
        c.Reset();
    });
    ASSERT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), 150);
    FtpCloseFile(h);
    ASSERT_NE(GetClientRecord(h), nullptr) << LastError();
    EXPECT_GE(server.Connections(), 2);
    EXPECT_EQ(GetClientRecord(h)->notifyWindow, window);
    EXPECT_EQ(GetClientRecord(h)->notifyMessage, kNotifyMessage);
    EXPECT_EQ(QnfWinGetWindowProc(window), ours);
    FtpDisconnect(h);
    EXPECT_EQ(QnfWinGetWindowProc(window), &AppWindow);
}

}  // namespace
}  // namespace qnf::test
