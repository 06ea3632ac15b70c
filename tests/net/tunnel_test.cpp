// The exchange with a network proxy, against a scripted proxy on 127.0.0.1: what the client
// sends for SOCKS5 and HTTP CONNECT, that the server's first bytes arriving with the proxy's
// answer are not lost, and a clear error (and the proxy's reply code) for each way a proxy
// can say no or break off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qnfcli32.h"
#include "support/fake_ftp_stream.h"
#include "support/scripted_proxy.h"
#include "support/test_sockets.h"

// The tables name only the fields a case needs; the rest keep their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qnf::test {
namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// After the tunnel the proxy is the FTP server: a greeting, and QUIT answered.
const std::string kGreeting = "220 through the tunnel\r\n";
const ProxyStep kQuit{.until = "QUIT\r\n", .reply = "221 bye\r\n", .close = true};

const std::string kNoAuthHello = Bytes({5, 1, 0});
const std::string kChosenNone = Bytes({5, 0});
const std::string kSocksOk = Bytes({5, 0, 0, 1, 127, 0, 0, 2, 0x30, 0x39});

class TunnelTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(FtpInitializeA(nullptr, nullptr)); }
    void TearDown() override { FtpUninitialize(); }

    HCLIENT ConnectThrough(ScriptedProxy& proxy, DWORD type, const char* host = "127.0.0.1",
                           DWORD flags = 0, const char* user = nullptr,
                           const char* password = nullptr) {
        record = {};
        record.dwSize = sizeof record;
        record.dwProxyType = type;
        record.dwFlags = flags;
        record.nProxyPort = proxy.port();
        record.lpszProxyHost = "127.0.0.1";
        record.lpszProxyUser = user;
        record.lpszProxyPassword = password;
        record.dwProxyReply = 12345;
        return FtpConnectThroughA(host, 2121, 5, 0, &record);
    }

    FTPNETPROXY record{};
};

TEST_F(TunnelTest, Socks5ConnectsAndTheGreetingThatCameWithTheReplyIsRead) {
    struct Case {
        const char* name;
        const char* host;
        DWORD flags;
        std::string request;  // after the method exchange
        std::string reply;
    } cases[] = {
        {"ipv4", "127.0.0.1", 0, Bytes({5, 1, 0, 1, 127, 0, 0, 1, 0x08, 0x49}), kSocksOk},
        {"name resolved here", "localhost", 0, Bytes({5, 1, 0, 1, 127, 0, 0, 1, 0x08, 0x49}),
         kSocksOk},
        {"name for the proxy", "ftp.example", FTP_NETPROXY_REMOTE_NAMES,
         Bytes({5, 1, 0, 3, 11}) + "ftp.example" + Bytes({0x08, 0x49}), kSocksOk},
        {"ipv6", "::1", 0,
         Bytes({5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x08, 0x49}),
         Bytes({5, 0, 0, 3, 4}) + "prox" + Bytes({0, 1})},  // a name in the reply
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedProxy proxy({{.count = 3, .reply = kChosenNone},
                             {.count = c.request.size(), .reply = c.reply + kGreeting},
                             kQuit});
        HCLIENT h = ConnectThrough(proxy, FTP_NETPROXY_SOCKS5, c.host, c.flags);
        ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
        EXPECT_EQ(record.dwProxyReply, 0u);
        EXPECT_EQ(FtpGetNetProxyReply(h), 0);
        char text[64] = "";
        FtpGetResultStringA(h, text, sizeof text);
        EXPECT_STREQ(text, "through the tunnel ");
        FtpDisconnect(h);
        EXPECT_EQ(proxy.received(), kNoAuthHello + c.request + "QUIT\r\n");
    }
}

TEST_F(TunnelTest, Socks5SendsUserAndPasswordWhenTheProxyAsks) {
    std::string login = Bytes({1, 3}) + "bob" + Bytes({6}) + "s3cret";
    ScriptedProxy proxy({{.count = 4, .reply = Bytes({5, 2})},
                         {.count = login.size(), .reply = Bytes({1, 0})},
                         {.count = 10, .reply = kSocksOk + kGreeting},
                         kQuit});
    HCLIENT h = ConnectThrough(proxy, FTP_NETPROXY_SOCKS5, "127.0.0.1", 0, "bob", "s3cret");
    ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
    FtpDisconnect(h);
    EXPECT_EQ(proxy.received().substr(0, 4 + login.size()), Bytes({5, 2, 0, 2}) + login);
}

TEST_F(TunnelTest, HttpConnectSendsTheTargetAndBasicCredentials) {
    ScriptedProxy proxy(
        {{.until = "\r\n\r\n",
          .reply = "HTTP/1.1 200 Connection established\r\nProxy-agent: x\r\n\r\n" + kGreeting},
         kQuit});
    HCLIENT h = ConnectThrough(proxy, FTP_NETPROXY_HTTP, "ftp.example", 0, "user", "pw");
    ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
    EXPECT_EQ(record.dwProxyReply, 200u);
    FtpDisconnect(h);
    EXPECT_EQ(proxy.received(),
              "CONNECT ftp.example:2121 HTTP/1.1\r\nHost: ftp.example:2121\r\n"
              "Proxy-Authorization: Basic dXNlcjpwdw==\r\n\r\nQUIT\r\n");
}

TEST_F(TunnelTest, RefusalsAndBrokenExchangesFailClearly) {
    struct Case {
        const char* name;
        DWORD type;
        const char* user;
        std::vector<ProxyStep> steps;
        DWORD error;
        DWORD reply;
    } cases[] = {
        {"socks: no acceptable method",
         FTP_NETPROXY_SOCKS5,
         nullptr,
         {{.count = 3, .reply = Bytes({5, 0xFF}), .close = true}},
         ERROR_FTP_NETPROXY_AUTH,
         0},
        {"socks: password refused",
         FTP_NETPROXY_SOCKS5,
         "bob",
         {{.count = 4, .reply = Bytes({5, 2})},
          {.count = 7, .reply = Bytes({1, 1}), .close = true}},
         ERROR_FTP_NETPROXY_AUTH,
         1},
        {"socks: target refused",
         FTP_NETPROXY_SOCKS5,
         nullptr,
         {{.count = 3, .reply = kChosenNone},
          {.count = 10, .reply = Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}), .close = true}},
         ERROR_FTP_NETPROXY_REFUSED,
         5},
        {"socks: closes after the greeting",
         FTP_NETPROXY_SOCKS5,
         nullptr,
         {{.count = 3, .close = true}},
         ERROR_FTP_NETPROXY_PROTOCOL,
         0},
        {"socks: closes in the middle of its reply",
         FTP_NETPROXY_SOCKS5,
         nullptr,
         {{.count = 3, .reply = kChosenNone},
          {.count = 10, .reply = Bytes({5, 0, 0, 1, 127}), .close = true}},
         ERROR_FTP_NETPROXY_PROTOCOL,
         0},
        {"socks: not version 5",
         FTP_NETPROXY_SOCKS5,
         nullptr,
         {{.count = 3, .reply = Bytes({4, 0}), .close = true}},
         ERROR_FTP_NETPROXY_PROTOCOL,
         0},
        {"socks: unknown address type",
         FTP_NETPROXY_SOCKS5,
         nullptr,
         {{.count = 3, .reply = kChosenNone},
          {.count = 10, .reply = Bytes({5, 0, 0, 9, 0, 0, 0, 0, 0, 0}), .close = true}},
         ERROR_FTP_NETPROXY_PROTOCOL,
         0},
        {"http: credentials wanted",
         FTP_NETPROXY_HTTP,
         nullptr,
         {{.until = "\r\n\r\n",
           .reply = "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n",
           .close = true}},
         ERROR_FTP_NETPROXY_AUTH,
         407},
        {"http: forbidden",
         FTP_NETPROXY_HTTP,
         nullptr,
         {{.until = "\r\n\r\n", .reply = "HTTP/1.0 403 Forbidden\r\n\r\n", .close = true}},
         ERROR_FTP_NETPROXY_REFUSED,
         403},
        {"http: not http",
         FTP_NETPROXY_HTTP,
         nullptr,
         {{.until = "\r\n\r\n", .reply = "220 an FTP server, not a proxy\r\n\r\n", .close = true}},
         ERROR_FTP_NETPROXY_PROTOCOL,
         0},
        {"http: closes inside the header",
         FTP_NETPROXY_HTTP,
         nullptr,
         {{.until = "\r\n\r\n", .reply = "HTTP/1.1 200 OK\r\nVia: x", .close = true}},
         ERROR_FTP_NETPROXY_PROTOCOL,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedProxy proxy(c.steps);
        HCLIENT h = ConnectThrough(proxy, c.type, "127.0.0.1", 0, c.user, c.user ? "pw" : nullptr);
        EXPECT_EQ(h, INVALID_CLIENT);
        EXPECT_EQ(FtpGetLastError(), c.error);
        EXPECT_EQ(record.dwProxyReply, c.reply);
    }
}

TEST_F(TunnelTest, AProxyThatIsNotThereFailsWithItsOwnError) {
    int port = 0;
    CloseSocket(ListenOnLoopback(1, &port));  // nobody listens there now
    FTPNETPROXY proxy{sizeof proxy,
                      FTP_NETPROXY_SOCKS5,
                      0,
                      static_cast<UINT>(port),
                      "127.0.0.1",
                      nullptr,
                      nullptr,
                      0};
    EXPECT_EQ(FtpConnectThroughA("127.0.0.1", 21, 5, 0, &proxy), INVALID_CLIENT);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_NETPROXY_CONNECT));
}

TEST_F(TunnelTest, RecordsTheLibraryCannotUseAreRefusedBeforeConnecting) {
    std::string longText(256, 'x');
    struct Case {
        const char* name;
        FTPNETPROXY record;
    } cases[] = {
        {"size", {sizeof(FTPNETPROXY) - 4, FTP_NETPROXY_SOCKS5, 0, 1080, "127.0.0.1"}},
        {"type", {sizeof(FTPNETPROXY), 7, 0, 1080, "127.0.0.1"}},
        {"flag", {sizeof(FTPNETPROXY), FTP_NETPROXY_SOCKS5, 0x100, 1080, "127.0.0.1"}},
        {"port", {sizeof(FTPNETPROXY), FTP_NETPROXY_SOCKS5, 0, 65536, "127.0.0.1"}},
        {"no host", {sizeof(FTPNETPROXY), FTP_NETPROXY_HTTP, 0, 8080, ""}},
        {"user too long",
         {sizeof(FTPNETPROXY), FTP_NETPROXY_SOCKS5, 0, 1080, "127.0.0.1", longText.c_str()}},
        {"line end in the password",
         {sizeof(FTPNETPROXY), FTP_NETPROXY_HTTP, 0, 8080, "127.0.0.1", "u", "p\r\nX: y"}},
        {"colon in a Basic user",
         {sizeof(FTPNETPROXY), FTP_NETPROXY_HTTP, 0, 8080, "127.0.0.1", "a:b", "p"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FtpConnectThroughA("127.0.0.1", 21, 5, 0, &c.record), INVALID_CLIENT);
        EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    }
}

}  // namespace
}  // namespace qnf::test
