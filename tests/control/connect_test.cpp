// Connecting: failures leave no handle behind; the greeting decides.
#include "frame/handles.h"
#include "support/control_fixture.h"
#include "support/test_sockets.h"
#include "support/wide_text.h"

namespace qnf::test {
namespace {

// A port on 127.0.0.1 where nothing listens (a listener bound and closed).
int ClosedPort() {
    int port = 0;
    CloseSocket(ListenOnLoopback(1, &port));
    return port;
}

TEST_F(ControlTest, ConnectFailures) {
    struct Failure {
        const char* host;
        int port;
        DWORD options;
        DWORD error;
    } failures[] = {
        {nullptr, 21, 0, ERROR_FTP_HOSTNAME},
        {"", 21, 0, ERROR_FTP_HOSTNAME},
        {"no-such-host.invalid", 21, 0, ERROR_FTP_HOSTNAME},
        {"127.0.0.1", ClosedPort(), 0, ERROR_FTP_CONNECT},
    };
    for (const auto& f : failures) {
        FtpSetLastError(0);
        EXPECT_EQ(FtpConnectExA(f.host, f.port, 2, f.options), INVALID_CLIENT);
        EXPECT_EQ(LastError(), f.error) << (f.host ? f.host : "(null)");
    }
    // Nothing was left behind: the next client gets the first slot.
    HCLIENT h = Connect();
    EXPECT_EQ(h, HandleBase());
    FtpDisconnect(h);
}

TEST_F(ControlTest, GreetingOtherThan220Fails) {
    for (const char* greeting : {"120 Wait a while", "421 Too many users", "230 Huh"}) {
        FakeFtpServer s;
        s.Greet(greeting);
        EXPECT_EQ(FtpConnectA("127.0.0.1", s.port(), 2), INVALID_CLIENT) << greeting;
        EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_SERVICE)) << greeting;
    }
}

TEST_F(ControlTest, MultiLineGreetingAndDefaults) {
    FakeFtpServer s;
    s.Greet("220-Welcome\r\n220-to the\r\n220 server");
    HCLIENT h = FtpConnectW(W(u"127.0.0.1"), s.port(), 0);
    ASSERT_NE(h, INVALID_CLIENT);
    EXPECT_EQ(FtpGetResultCode(h), 220);
    char text[64];
    FtpGetResultStringA(h, text, sizeof text);
    EXPECT_STREQ(text, "Welcome\n to the\n server ");
    FtpClient* c = GetClientRecord(h);
    EXPECT_EQ(c->timeout, 60u) << "a time-out of 0 means 60";
    EXPECT_EQ(c->serverPort, static_cast<std::uint32_t>(s.port()));
    EXPECT_STREQ(c->hostName, "127.0.0.1");
    EXPECT_NE(FtpGetSocket(h), -1);
    FtpDisconnect(h);
    ASSERT_TRUE(s.WaitForDisconnect());
    EXPECT_EQ(s.Commands(), std::vector<std::string>{"QUIT"});
}

// A long transfer leaves the control connection idle: keepalive probes keep
// address translators from dropping it before the final reply.
TEST_F(ControlTest, ControlConnectionIsKeptAlive) {
    FakeFtpServer s;
    HCLIENT h = FtpConnectA("127.0.0.1", s.port(), 0);
    ASSERT_NE(h, INVALID_CLIENT);
    struct {
        TcpOption option;
        int value;
    } options[] = {{TcpOption::kKeepAlive, 1},
                   {TcpOption::kKeepIdleSeconds, 60},
                   {TcpOption::kKeepIntervalSeconds, 15}};
    for (const auto& o : options)
        EXPECT_EQ(GetTcpOption(static_cast<int>(FtpGetSocket(h)), o.option), o.value)
            << static_cast<int>(o.option);
    FtpDisconnect(h);
}

TEST_F(ControlTest, ImplicitTlsAgainstAPlainServerFailsWithoutAClient) {
    // The plain greeting is no TLS record: the handshake fails at once.
    EXPECT_EQ(FtpConnectExA("127.0.0.1", server.port(), 2, FTP_OPTION_SECURE), INVALID_CLIENT);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_SECURE_CONTEXT));
}

TEST_F(ControlTest, LongHostNameIsCutInTheRecord) {
    // 200 characters that still resolve: a dotted address padded with blanks
    // is read up to the first blank.
    std::string host = "127.0.0.1" + std::string(191, ' ');
    HCLIENT h = FtpConnectA(host.c_str(), server.port(), 2);
    ASSERT_NE(h, INVALID_CLIENT);
    EXPECT_EQ(std::string(GetClientRecord(h)->hostName).size(), 127u);
    FtpDisconnect(h);
}

}  // namespace
}  // namespace qnf::test
