// How TLS records reach the client, cut and joined as real networks do, and the ways a
// handshake can go wrong, against the fake server.
#include <thread>

#include "frame/handles.h"
#include "qnfwin.h"
#include "support/tls_fixture.h"

namespace qnf::test {
namespace {

// The final handshake flight and the greeting in one segment (TLS 1.2, where the server
// speaks last): the greeting is already buffered when the handshake ends, and the server
// sends nothing more, so a client that dropped it would wait for ever.
TEST_F(TlsTest, GreetingThatArrivesWithTheLastHandshakeFlightIsRead) {
    FakeTls tls("", TLS1_2_VERSION);
    SSL_CTX* ctx = tls.ctx();
    server.Do([ctx](FakeFtpConnection& c) {
        auto stream = std::make_unique<TlsStream>(std::move(c.control_stream()), ctx);
        TlsStream* raw = stream.get();
        c.control_stream() = std::move(stream);
        if (!raw->Handshake(kWaitTimeout, /*hold_final=*/true)) return;
        c.Reply("220 joined to the Finished message");
        raw->Flush();
    });
    HCLIENT h = Connect(FTP_OPTION_SECURE, 2);
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    char text[128] = "";
    FtpGetResultStringA(h, text, sizeof text);
    EXPECT_EQ(std::string(text).rfind("joined to the Finished message", 0), 0u) << text;
    FtpDisconnect(h);
}

TEST_F(TlsTest, RecordsJoinedOrSplitOnTheControlConnection) {
    FakeTls tls;
    ServeExplicit(tls);
    // Two replies in one segment: the second is the answer to the next command.
    server.Once("NOOP", [](FakeFtpConnection& c, const std::string&) {
        TlsStream* t = ControlTls(c);
        t->Hold();
        c.Reply("200 NOOP ok.");
        c.Reply("214 Help is on its way.");
        t->Flush();
    });
    server.Once("HELP", [](FakeFtpConnection&, const std::string&) {});  // answered already
    // One record over three segments.
    server.Once("HELP", [](FakeFtpConnection& c, const std::string&) {
        TlsStream* t = ControlTls(c);
        std::string record = t->Seal("211 split record arrived\r\n");
        t->WriteRaw(record.substr(0, 3));
        c.Pause(Millis(50));
        t->WriteRaw(record.substr(3, 20));
        c.Pause(Millis(50));
        t->WriteRaw(record.substr(23));
    });
    HCLIENT h = ConnectAndLogin();
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    EXPECT_EQ(FtpCommandA(h, "HELP", nullptr), 214);
    EXPECT_EQ(FtpCommandA(h, "HELP", nullptr), 211);
    char text[128] = "";
    FtpGetResultStringA(h, text, sizeof text);
    EXPECT_EQ(std::string(text).rfind("split record arrived", 0), 0u) << text;
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200) << "still in step";
    FtpDisconnect(h);
}

// How a download's data connection ends, and what the reader makes of it.
struct Ending {
    const char* name;
    bool closeNotify;  // the server's close notification before its FIN
    bool cutRecord;    // the last record only half sent
    bool complete;     // the download counts as complete
};

class TlsDataEnd : public TlsTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(TlsDataEnd, DownloadEndsAsTheServerEndedIt) {
    FakeTls tls;
    ServeExplicit(tls);
    std::string a = Pattern(20000, 1), b = Pattern(30000, 2), c = Pattern(5000, 3);
    Ending ending = GetParam();
    server.On("RETR", [&](FakeFtpConnection& conn, const std::string&) {
        conn.Reply("150 Here it comes.");
        if (!conn.OpenData()) return;
        TlsStream* t = DataTls(conn);
        t->Hold();  // two records in one segment
        t->Write(a);
        t->Write(b);
        t->Flush();
        std::string record = t->Seal(c);  // then one split over two segments
        t->WriteRaw(record.substr(0, 100));
        conn.Pause(Millis(30));
        if (ending.cutRecord) {
            t->set_close_notify(false);
            conn.CloseData();
            conn.Reply("226 Sent (not quite).");
            return;
        }
        t->WriteRaw(record.substr(100));
        t->set_close_notify(ending.closeNotify);
        conn.CloseData();
        conn.Reply("226 Transfer complete.");
    });
    HCLIENT h = ConnectAndLogin();
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    std::string got = ReadAll(h, "f.bin");
    if (ending.complete)
        EXPECT_TRUE(got == a + b + c) << got.size();
    else
        EXPECT_EQ(got, "<read error " + std::to_string(ERROR_FTP_READ) + ">");
    FtpDisconnect(h);
}

INSTANTIATE_TEST_SUITE_P(Endings, TlsDataEnd,
                         ::testing::Values(Ending{"CloseNotification", true, false, true},
                                           Ending{"FinOnly", false, false, true},
                                           Ending{"CutMidRecord", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The last data and the close notification decrypted in one go: the end is
// still seen, although the server keeps the connection open until the client
// closes it (as some servers do). A reader that lost the notification would
// wait for the 1-second time-out instead.
TEST_F(TlsTest, CloseNotificationJoinedToTheLastDataEndsTheDownload) {
    FakeTls tls;
    ServeExplicit(tls);
    std::string data = Pattern(40000, 5);
    server.On("RETR", [&](FakeFtpConnection& conn, const std::string&) {
        conn.Reply("150 Here it comes.");
        if (!conn.OpenData()) return;
        TlsStream* t = DataTls(conn);
        t->Hold();
        t->Write(data);
        t->SendCloseNotify();
        t->Flush();
        conn.Reply("226 Transfer complete.");
        conn.Pause(Millis(3000));  // no FIN until the client is long done
        t->set_close_notify(false);
        conn.CloseData();
    });
    HCLIENT h = ConnectAndLogin(kExplicit, 1);
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    ASSERT_EQ(FtpSetBufferSize(h, 1 << 20), 1 << 20);
    EXPECT_TRUE(ReadAll(h, "f.bin") == data);
    FtpDisconnect(h);
}

// The upload's data connection ends with both close notifications, so the server knows
// that every byte arrived.
TEST_F(TlsTest, UploadEndsWithAFullTlsShutdown) {
    FakeTls tls;
    ServeExplicit(tls);
    bool clientNotified = false;
    server.On("STOR", [&](FakeFtpConnection& conn, const std::string&) {
        conn.Reply("150 Go ahead.");
        if (!conn.OpenData()) return;
        conn.log().AddUpload(conn.ReceiveData());
        clientNotified = DataTls(conn)->peer_closed();
        conn.CloseData();
        conn.Reply("226 Stored.");
    });
    HCLIENT h = ConnectAndLogin();
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    std::string bytes = Pattern(150000, 9);
    EXPECT_TRUE(WriteAll(h, "u.bin", bytes)) << LastError();
    ASSERT_TRUE(server.WaitForUploads(1));
    EXPECT_TRUE(server.Uploads()[0] == bytes);
    EXPECT_TRUE(clientNotified);
    FtpDisconnect(h);
}

// The server stops reading in the middle of an upload for longer than the time-out. The send
// that gives up may have put part of a record on the wire, and its records used up their
// sequence numbers either way: the stream is broken. Every later write fails at once without
// sending, and the close reports the failure even though the server answers 226.
TEST_F(TlsTest, AnUploadWhoseSendTimedOutStaysBroken) {
    FakeTls tls;
    ServeExplicit(tls);
    server.On("STOR", [&](FakeFtpConnection& conn, const std::string&) {
        conn.Reply("150 Go ahead.");
        if (!conn.OpenData()) return;
        conn.Pause(Millis(1800));  // the client's time-out is 1 s
        conn.ReceiveData();
        conn.CloseData();
        conn.Reply("226 Stored.");
    });
    HCLIENT h = ConnectAndLogin(kExplicit, 1);
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    ASSERT_EQ(FtpOpenFileA(h, "u.bin", FTP_FILE_WRITE), 150);
    const std::string block = Pattern(1 << 20, 5);
    const INT size = static_cast<INT>(block.size());
    int writes = 0;
    while (writes < 64 && FtpWrite(h, block.data(), size) == size) ++writes;
    ASSERT_LT(writes, 64) << "the socket never filled";
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_TIMEOUT));

    DWORD copied = FtpGetBytesCopied(h);
    for (INT later : {1000, size}) {
        SCOPED_TRACE(later);
        EXPECT_EQ(FtpWrite(h, block.data(), later), FTP_ERROR);
        EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_WRITE));
    }
    EXPECT_EQ(FtpGetBytesCopied(h), copied) << "nothing more went out";
    EXPECT_EQ(FtpCloseFile(h), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_WRITE));
    FtpDisconnect(h);
}

void CountEvent(HCLIENT, UINT event, DWORD, DWORD_PTR param) {
    if (event == FTP_EVENT_TIMEOUT) ++*reinterpret_cast<int*>(param);
}

// A data connection whose server never answers the ClientHello: the client's time-out
// ends it, once, and the client is released like after any failed handshake.
TEST_F(TlsTest, SilentHandshakeEndsAfterTheTimeout) {
    FakeTls tls;
    server.On("AUTH", tls.Auth());
    server.On("PBSZ", "200 PBSZ=0");
    server.On("PROT", "200 PROT ok, but no TLS on data.");
    server.On("RETR", [](FakeFtpConnection& conn, const std::string&) {
        conn.Reply("150 Here it comes.");
        if (conn.OpenData()) conn.Pause(Millis(3000));
    });
    HCLIENT h = ConnectAndLogin(kExplicit, 1);
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    int timeouts = 0;
    FtpRegisterEvent(h, FTP_EVENT_TIMEOUT, CountEvent, reinterpret_cast<DWORD_PTR>(&timeouts));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FtpOpenFileA(h, "f.bin", FTP_FILE_READ), FTP_ERROR);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_TIMEOUT));
    EXPECT_EQ(timeouts, 1);
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    EXPECT_EQ(GetClientRecord(h), nullptr) << "released";
}

TEST_F(TlsTest, RefusedAuthTriesNothingOfTls) {
    server.Greet(kDefaultGreeting).Expect("AUTH TLS-P", "500 AUTH not understood.");
    EXPECT_EQ(Connect(), INVALID_CLIENT);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_COMMAND));
    ASSERT_TRUE(server.WaitForDisconnect());
    EXPECT_EQ(server.Commands(), std::vector<std::string>{"AUTH TLS-P"});
}

TEST_F(TlsTest, AuthArgumentFollowsTheOptionBits) {
    struct Row {
        DWORD extra;
        const char* command;
    };
    const Row rows[] = {{0, "AUTH TLS-P"},
                        {FTP_OPTION_SECURE_AUTH_TLS, "AUTH TLS"},
                        {FTP_OPTION_SECURE_AUTH_SSL, "AUTH SSL"},
                        {FTP_OPTION_SECURE_AUTH_SSL | FTP_OPTION_SECURE_AUTH_TLS, "AUTH SSL"}};
    server.On("AUTH", "500 no TLS today.");
    int connection = 0;
    for (const Row& row : rows) {
        EXPECT_EQ(Connect(kExplicit | row.extra), INVALID_CLIENT);
        ASSERT_TRUE(server.WaitForDisconnect(connection));
        EXPECT_EQ(server.Commands(connection), std::vector<std::string>{row.command});
        ++connection;
    }
}

constexpr UINT kPoke = QNF_WM_USER + 7;
int g_cancelResult = -2;

QNFLRESULT CancelOnPoke(QNFHWND, uint32_t msg, QNFWPARAM, QNFLPARAM) {
    if (msg == kPoke) g_cancelResult = FtpCancel(INVALID_CLIENT);
    return 0;
}

// The handshake's wait is not guarded, but a cancel of the blocking call ends it.
TEST_F(TlsTest, CancelOfTheBlockingCallEndsAHandshake) {
    QNFHWND window = QnfWinCreateWindow(CancelOnPoke, nullptr);
    g_cancelResult = -2;
    server.Do([window](FakeFtpConnection& c) {
        c.Pause(Millis(200));  // the client is waiting for the ServerHello by now
        QnfWinPostMessage(window, kPoke, 0, 0);
        c.Pause(Millis(3000));
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Connect(FTP_OPTION_SECURE, 10), INVALID_CLIENT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_READ));
    EXPECT_EQ(g_cancelResult, 0);
    QnfWinDestroyWindow(window);
}

}  // namespace
}  // namespace qnf::test
