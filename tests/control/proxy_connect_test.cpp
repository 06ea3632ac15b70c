// Connecting through an FTP proxy: the commands each proxy type sends, what is
// not sent, the failures, and the rebuild of a connection through the proxy.
#include "frame/handles.h"
#include "support/control_fixture.h"
#include "support/wide_text.h"

namespace qnf::test {
namespace {

using Lines = std::vector<std::string>;

// The inherited server plays the proxy, so what it records is exactly what the client sent there.
// Tests that need fresh scripts for each case start a FakeFtpServer of their own instead.
class ProxyTest : public ControlTest {
  protected:
    // The proxy user and password go in for each type, and the type decides whether they reach the
    // wire: FTP_PROXY_USER and FTP_PROXY_OPEN leave them unsent.
    HCLIENT ProxyConnect(INT type, const char* remote = "ftp.example.test", DWORD options = 0) {
        return FtpProxyConnectExA(type, "127.0.0.1", server.port(), "puser", "ppw", remote, 5,
                                  options);
    }
    // Every command of the first connection, once the client has gone.
    Lines CommandsAfterDisconnect(HCLIENT h, int connection = 0) {
        // FtpDisconnect must come before the commands are read, because it sends the QUIT that the
        // expected lists end with, and the wait lets the server finish recording. The handle is
        // spent afterwards. The index counts from 0, so 1 selects a rebuilt connection.
        FtpDisconnect(h);
        EXPECT_TRUE(server.WaitForDisconnect(connection));
        return server.Commands(connection);
    }
};

// The commands leave out the SYST, PWD and QUIT that end each session; the test appends them, so a
// row shows only what its proxy type and reply change.
struct StepsCase {
    INT type;
    const char* userReply;  // the proxy's answer to the proxy USER
    Lines commands;         // the commands of the connect and the login that follows
};

TEST_F(ProxyTest, EachTypeSendsItsCommandsAndTheLoginFollows) {
    const StepsCase cases[] = {
        {FTP_PROXY_USER, "331 pw", {"USER bob@ftp.example.test", "PASS secret"}},
        {FTP_PROXY_LOGIN,
         "331 pw",
         {"USER puser", "PASS ppw", "USER bob@ftp.example.test", "PASS secret"}},
        // A proxy that lets the proxy user in at once gets no password.
        {FTP_PROXY_LOGIN, "230 in", {"USER puser", "USER bob@ftp.example.test", "PASS secret"}},
        {FTP_PROXY_OPEN, "331 pw", {"OPEN ftp.example.test", "USER bob", "PASS secret"}},
        {FTP_PROXY_SITE,
         "331 pw",
         {"USER puser", "PASS ppw", "SITE ftp.example.test", "USER bob", "PASS secret"}},
        // Without the 331, neither PASS nor SITE goes out.
        {FTP_PROXY_SITE, "230 in", {"USER puser", "USER bob", "PASS secret"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.userReply);
        FakeFtpServer proxy;
        proxy.On("OPEN", "220 Connected to the server");
        proxy.On("SITE", "220 Connected to the server");
        proxy.Once("USER", c.userReply);  // the proxy user; later ones get the default 331
        HCLIENT h = FtpProxyConnectA(c.type, "127.0.0.1", proxy.port(), "puser", "ppw",
                                     "ftp.example.test", 5);
        ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
        if (c.type == FTP_PROXY_USER) proxy.Once("USER", "331 pw");  // nothing consumed it
        EXPECT_EQ(FtpGetProxyType(h), c.type);
        EXPECT_NE(FtpLoginA(h, "bob", "secret", nullptr), FTP_ERROR);
        FtpDisconnect(h);
        ASSERT_TRUE(proxy.WaitForDisconnect());
        Lines expected = c.commands;
        expected.push_back("QUIT");  // alone: a disconnect runs no automatic queries
        EXPECT_EQ(proxy.Commands(), expected);
    }
}

TEST_F(ProxyTest, RecordHoldsTheProxyAndTheRemoteHost) {
    HCLIENT h = ProxyConnect(FTP_PROXY_USER);
    ASSERT_NE(h, INVALID_CLIENT);
    FtpClient* c = GetClientRecord(h);
    EXPECT_EQ(c->proxyPort, static_cast<std::uint32_t>(server.port()));
    EXPECT_EQ(c->proxyAddress.Text(), "127.0.0.1");
    EXPECT_STREQ(c->proxyHostName, "127.0.0.1");
    EXPECT_STREQ(c->proxyUserName, "puser");
    EXPECT_STREQ(c->hostName, "ftp.example.test");
    EXPECT_EQ(c->serverAddress.length, 0) << "the server itself has no address here";
    EXPECT_EQ(c->serverPort, 21u);
    FtpDisconnect(h);
}

// This type accepts null for the proxy user, the password and the remote host. FtpLogin is not
// called, yet NOOP works, because the client counts as logged in from the connect on.
TEST_F(ProxyTest, OtherSendsNothingAndCountsAsLoggedIn) {
    HCLIENT h =
        FtpProxyConnectA(FTP_PROXY_OTHER, "127.0.0.1", server.port(), nullptr, nullptr, nullptr, 5);
    ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
    EXPECT_EQ(FtpGetProxyType(h), FTP_PROXY_OTHER);
    // The null remote host is stored as an empty string.
    EXPECT_STREQ(GetClientRecord(h)->hostName, "");
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    EXPECT_EQ(CommandsAfterDisconnect(h), (Lines{"SYST", "PWD", "NOOP", "QUIT"}))
        << "the automatic queries run before the first command, as after a login";
}

// Whichever step is refused, and whether the reply is 500, 530 or 550, the caller sees the same
// ERROR_FTP_PROXYLOGIN. The steps after the refused one are not sent, but the client still says
// QUIT.
TEST_F(ProxyTest, RefusedProxyStepsReleaseTheClient) {
    struct Refusal {
        INT type;
        const char* verb;
        const char* reply;
        Lines commands;
    } refusals[] = {
        {FTP_PROXY_LOGIN, "PASS", "530 Login incorrect", {"USER puser", "PASS ppw"}},
        {FTP_PROXY_LOGIN, "USER", "530 Go away", {"USER puser"}},
        {FTP_PROXY_OPEN, "OPEN", "500 No such host", {"OPEN ftp.example.test"}},
        {FTP_PROXY_SITE,
         "SITE",
         "550 Unknown host",
         {"USER puser", "PASS ppw", "SITE ftp.example.test"}},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.verb);
        FakeFtpServer proxy;
        proxy.On(r.verb, r.reply);
        // Cleared in each round, so an error left by the previous refusal cannot satisfy the check
        // below.
        FtpSetLastError(0);
        EXPECT_EQ(FtpProxyConnectA(r.type, "127.0.0.1", proxy.port(), "puser", "ppw",
                                   "ftp.example.test", 5),
                  INVALID_CLIENT);
        EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_PROXYLOGIN));
        // The caller got no handle to disconnect, so this wait also proves that the failed connect
        // closed its own socket.
        ASSERT_TRUE(proxy.WaitForDisconnect());
        Lines expected = r.commands;
        expected.push_back("QUIT");
        EXPECT_EQ(proxy.Commands(), expected);
    }
    // Nothing was left behind: the next client gets the first slot.
    HCLIENT h = Connect();
    EXPECT_EQ(h, HandleBase());
    FtpDisconnect(h);
}

// The remote host is checked before the type, so type 5 with an empty host reports
// ERROR_FTP_HOSTNAME, not ERROR_FTP_PROXYTYPE. FTP_PROXY_OTHER may have a null remote host, so its
// row fails only because the proxy's own name, in the reserved .invalid domain, does not resolve.
TEST_F(ProxyTest, ArgumentFailuresConnectNothing) {
    struct Failure {
        INT type;
        const char* proxyHost;
        const char* remote;
        DWORD error;
    } failures[] = {
        {5, "127.0.0.1", "ftp.example.test", ERROR_FTP_PROXYTYPE},
        {256, "127.0.0.1", "ftp.example.test", ERROR_FTP_PROXYTYPE},
        {-1, "127.0.0.1", "ftp.example.test", ERROR_FTP_PROXYTYPE},
        {5, "127.0.0.1", "", ERROR_FTP_HOSTNAME},  // the host is checked first
        {FTP_PROXY_USER, "127.0.0.1", nullptr, ERROR_FTP_HOSTNAME},
        {FTP_PROXY_NONE, "127.0.0.1", "", ERROR_FTP_HOSTNAME},
        {FTP_PROXY_LOGIN, "no-such-proxy.invalid", "ftp.example.test", ERROR_FTP_HOSTNAME},
        {FTP_PROXY_OTHER, "no-such-proxy.invalid", nullptr, ERROR_FTP_HOSTNAME},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(testing::Message() << "type " << f.type << " via " << f.proxyHost);
        FtpSetLastError(0);
        EXPECT_EQ(FtpProxyConnectA(f.type, f.proxyHost, server.port(), "puser", "ppw", f.remote, 2),
                  INVALID_CLIENT);
        EXPECT_EQ(FtpGetLastError(), f.error);
    }
    // Most rows name the address and port of the running server, so a connection made before the
    // argument checks would be counted here.
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(ProxyTest, NoneConnectsStraightToTheRemoteHostOnTheDefaultPort) {
    // The proxy arguments are ignored: the connection goes to port 21 of the
    // remote host, where nothing listens here.
    FtpSetLastError(0);
    // The proxy port passed is that of the live server. A client that used the proxy arguments
    // would connect and return a handle instead of failing on port 21.
    EXPECT_EQ(FtpProxyConnectA(FTP_PROXY_NONE, "127.0.0.1", server.port(), "puser", "ppw",
                               "127.0.0.1", 2),
              INVALID_CLIENT);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_CONNECT));
    // A proxy port of 0 means port 21 too.
    EXPECT_EQ(FtpProxyConnectA(FTP_PROXY_USER, "127.0.0.1", 0, "puser", "ppw", "remote", 2),
              INVALID_CLIENT);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_CONNECT));
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(ProxyTest, WideFormsConvertEveryText) {
    server.On("SITE", "200 Connected");
    HCLIENT h = FtpProxyConnectW(FTP_PROXY_SITE, W(u"127.0.0.1"), server.port(), W(u"pu\u00e9"),
                                 W(u"ppw"), W(u"h\u00f4te"), 5);
    ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
    EXPECT_EQ(CommandsAfterDisconnect(h),
              (Lines{"USER pu\xC3\xA9", "PASS ppw", "SITE h\xC3\xB4te", "QUIT"}));
}

// Drops the control connection in the middle of a download, so that the
// close rebuilds it.
void DropDuringDownload(FakeFtpConnection& conn, const std::string&) {
    // The data connection ends normally before the control connection is reset. The client
    // therefore reads "partial" and a regular end of data, and meets the loss only when it closes
    // the file and waits for the final reply.
    conn.Reply("150 Here it comes");
    conn.OpenData();
    conn.SendData("partial");
    conn.CloseData();
    conn.Reset();
}

TEST_F(ProxyTest, RebuildRepeatsTheProxyStepsBeforeTheLogin) {
    server.Once("RETR", DropDuringDownload);
    // This reply goes to the first connection and gives the client "/pub" as its directory, which
    // is where the CWD /pub in the rebuilt session comes from.
    server.Once("PWD", "257 \"/pub\" is the current directory");
    HCLIENT h = ProxyConnect(FTP_PROXY_LOGIN);
    ASSERT_NE(h, INVALID_CLIENT);
    ASSERT_EQ(FtpLoginA(h, "bob", "secret", nullptr), 230);
    ASSERT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), 150);
    char buffer[64];
    while (FtpRead(h, buffer, sizeof buffer) > 0) {
    }
    FtpCloseFile(h);
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200) << "the session goes on";
    // Connection 1 is the rebuilt one. The proxy user logs in first, then the server user, and
    // only then is the directory restored, since CWD needs a logged-in session. NOOP and QUIT
    // prove that the old handle now uses this connection.
    EXPECT_EQ(CommandsAfterDisconnect(h, 1),
              (Lines{"USER puser", "PASS ppw", "USER bob@ftp.example.test", "PASS secret",
                     "CWD /pub", "PWD", "NOOP", "QUIT"}));
}

TEST_F(ProxyTest, RefusedProxyStepInTheRebuildInvalidatesTheHandle) {
    server.Once("RETR", DropDuringDownload);
    server.On("OPEN", "220 Connected");
    // This script holds for the second connection alone: the first one still gets 220 for OPEN, so
    // the session starts normally and only the rebuild is refused.
    server.NextConnection().Greet("220 proxy").Expect("OPEN", "500 Not today");
    HCLIENT h = ProxyConnect(FTP_PROXY_OPEN);
    ASSERT_NE(h, INVALID_CLIENT);
    ASSERT_EQ(FtpLoginA(h, "bob", "secret", nullptr), 230);
    ASSERT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), 150);
    char buffer[64];
    while (FtpRead(h, buffer, sizeof buffer) > 0) {
    }
    EXPECT_EQ(FtpCloseFile(h), FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_PROXYRESYNC));
    // The failed rebuild has already released the client, so the handle is dead and the test ends
    // without FtpDisconnect.
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
}

}  // namespace
}  // namespace qnf::test
