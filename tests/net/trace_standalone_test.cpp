// The library's side of socket tracing, with a recording stand-in for the
// trace component put in place by name. The component stays bound once
// loaded, so these tests need a process of their own; the first one must
// run before anything initialises the library.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "net/secret_send.h"
#include "net/sockets.h"
#include "net/trace.h"
#include "platform/module.h"
#include "qnfcli32.h"
#include "qnfnethook.h"
#include "support/scripted_proxy.h"
#include "support/tls_fixture.h"

namespace qnf::test {
namespace {

struct Written {
    std::uint32_t flags;
    std::string data;
    int length;
};

struct Recorder {
    std::mutex lock;
    int setups = 0;
    QNF_TRACE_SETUP setup{};
    std::vector<std::pair<std::string, std::uint32_t>> enables;  // "(null)" for NULL
    int disables = 0;
    int enableResult = 1;
    std::vector<Written> written;
    std::vector<std::string> sent;  // the buffers TX_send saw
    struct {
        int result = 0;
        ws::SOCKET s = -1;
        char* buf = nullptr;
        int len = 0;
        int flags = 0;
        int calls = 0;
    } recv;
    int recvShift = 0;  // TX_recv returns the result less this
};

// Shared by the tests in this process and not reset between them. A test clears the list it reads
// or notes a count first and compares the difference.
Recorder g_rec;

void Setup(const QNF_TRACE_SETUP* setup) {
    ++g_rec.setups;
    // Copied, so a test can call the two error functions after the set-up call has returned.
    g_rec.setup = *setup;
}
int Enable(const char* file, std::uint32_t flags) {
    g_rec.enables.emplace_back(file != nullptr ? file : "(null)", flags);
    return g_rec.enableResult;
}
int Disable() {
    ++g_rec.disables;
    // Unlike the 0 the library gives when no enable is left, so a test can tell which of the two
    // answered.
    return 7;
}
int Write(std::uint32_t flags, const void* data, int length) {
    std::lock_guard<std::mutex> guard(g_rec.lock);
    const char* text = static_cast<const char*>(data);
    g_rec.written.push_back(
        {flags, length == 0 ? std::string(text) : std::string(text, length), length});
    return 1;
}
int Recv(int result, ws::SOCKET s, char* buf, int len, int flags) {
    // The right side is built before the assignment, so calls + 1 still reads the old counter.
    g_rec.recv = {result, s, buf, len, flags, g_rec.recv.calls + 1};
    return result - g_rec.recvShift;
}
int Send(int result, ws::SOCKET, const char* buf, int len, int) {
    std::lock_guard<std::mutex> guard(g_rec.lock);
    g_rec.sent.emplace_back(buf, len);
    return result;
}

// Of the socket hooks just TX_recv and TX_send are offered. The remaining calls that Pair makes
// have to work without one.
const platform::ModuleExport kExports[] = {
    {"WSASetupTrace", reinterpret_cast<void*>(&Setup)},
    {"WSAEnableTrace", reinterpret_cast<void*>(&Enable)},
    {"WSADisableTrace", reinterpret_cast<void*>(&Disable)},
    {"WSATraceWrite", reinterpret_cast<void*>(&Write)},
    {"TX_recv", reinterpret_cast<void*>(&Recv)},
    {"TX_send", reinterpret_cast<void*>(&Send)},
};
const platform::Module kStandIn{net::kTraceComponent, kExports, std::size(kExports)};

class Tracing : public ::testing::Test {
  protected:
    void SetUp() override { platform::OverrideModule(net::kTraceComponent, &kStandIn); }
    void TearDown() override {
        while (FtpDisableTrace() != 0) {
        }
    }
};

// A connected pair of sockets on the loopback.
struct Pair {
    // Needs the socket layer, so tests build a Pair after FtpInitializeA. The port is left at 0
    // for the system to choose, and getsockname reads it back for the connect. One thread is
    // enough, because a connection completes in the listener's queue before accept takes it out.
    Pair() {
        ws::SOCKET listener = net::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = ws::AF_INET;
        address.sin_addr.s_addr = net::ParseDottedAddress("127.0.0.1");
        net::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        net::listen(listener, 1);
        int length = sizeof address;
        net::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        a = net::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
        net::connect(a, reinterpret_cast<sockaddr*>(&address), sizeof address);
        b = net::accept(listener, nullptr, nullptr);
        net::closesocket(listener);
    }
    ~Pair() {
        net::closesocket(a);
        net::closesocket(b);
    }
    ws::SOCKET a = -1, b = -1;
};

TEST_F(Tracing, EnableBeforeInitializeLoadsNothing) {
    EXPECT_EQ(FtpEnableTraceA("trace.log", TRACE_INFO), 0);
    EXPECT_EQ(g_rec.setups, 0);
    EXPECT_TRUE(g_rec.enables.empty());
    // The refused enable was not counted, so there is nothing to undo and the component is not
    // called.
    EXPECT_EQ(FtpDisableTrace(), 0);
    EXPECT_EQ(g_rec.disables, 0);
}

TEST_F(Tracing, SetsUpOnceAndMatchesEachEnableWithOneDisable) {
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    g_rec.enables.clear();
    int disables = g_rec.disables;
    EXPECT_EQ(FtpEnableTraceA("one.log", TRACE_HEXDUMP), 1);
    g_rec.enableResult = 0;  // the component's answer is passed on, and still counted
    EXPECT_EQ(FtpEnableTraceW(nullptr, TRACE_ERROR), 0);
    g_rec.enableResult = 1;
    // This count is not cleared at the start of the test, so 1 means a single set-up in the
    // process so far, although two enables were made.
    EXPECT_EQ(g_rec.setups, 1);
    ASSERT_EQ(g_rec.enables.size(), 2u);
    EXPECT_EQ(g_rec.enables[0], (std::pair<std::string, std::uint32_t>{"one.log", TRACE_HEXDUMP}));
    EXPECT_EQ(g_rec.enables[1], (std::pair<std::string, std::uint32_t>{"(null)", TRACE_ERROR}));

    // The set-up record carries the socket layer's own error functions.
    g_rec.setup.lpfnSetLastError(ws::WSAECONNRESET);
    EXPECT_EQ(net::WSAGetLastError(), ws::WSAECONNRESET);
    net::WSASetLastError(ws::WSAETIMEDOUT);
    EXPECT_EQ(g_rec.setup.lpfnGetLastError(), ws::WSAETIMEDOUT);

    // Both enables count, including the one answered with 0. Two disables therefore reach the
    // component and return its 7, and the third finds no enable left.
    EXPECT_EQ(FtpDisableTrace(), 7);
    EXPECT_EQ(FtpDisableTrace(), 7);
    EXPECT_EQ(FtpDisableTrace(), 0);
    EXPECT_EQ(g_rec.disables, disables + 2);
    FtpUninitialize();
}

TEST_F(Tracing, TheLastUninitializeDisablesOnce) {
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    int disables = g_rec.disables;
    FtpEnableTraceA("a.log", 0);
    FtpEnableTraceA("b.log", 0);
    FtpUninitialize();
    // One of two initialisations is still open, so tracing goes on. The second uninitialise
    // disables once, which takes the count of two enables down to one.
    EXPECT_EQ(g_rec.disables, disables);
    FtpUninitialize();
    EXPECT_EQ(g_rec.disables, disables + 1);
    EXPECT_EQ(FtpDisableTrace(), 7) << "one enable is still counted";
}

TEST_F(Tracing, HooksGetTheResultAndArgumentsAndDecideTheResult) {
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    ASSERT_EQ(FtpEnableTraceA("hooks.log", 0), 1);
    ASSERT_EQ(FtpDisableTrace(), 7);  // the hooks stay bound; the component decides
    Pair pair;
    ASSERT_EQ(net::send(pair.a, "0123456789", 10, 0), 10);
    char buffer[64];
    g_rec.recvShift = 3;
    int got = 0;
    // The hook's answer is what the caller gets: 10 bytes arrive, the hook takes off 3 and got
    // becomes 7. The recorder keeps the latest call, so the checks below look at the one that
    // ended the loop.
    for (int i = 0; i < 100 && got <= 0; ++i) got = net::recv(pair.b, buffer, sizeof buffer, 0);
    g_rec.recvShift = 0;
    EXPECT_EQ(got, 7);
    EXPECT_EQ(g_rec.recv.result, 10);
    EXPECT_EQ(g_rec.recv.s, pair.b);
    // The same pointer as the caller's, so the hook is shown the real buffer and not a copy.
    EXPECT_EQ(g_rec.recv.buf, buffer);
    EXPECT_EQ(g_rec.recv.len, static_cast<int>(sizeof buffer));
    EXPECT_EQ(g_rec.recv.flags, 0);
    FtpUninitialize();
}

TEST_F(Tracing, TheSendHookSeesPasswordsMaskedAndThePeerTheRealBytes) {
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    ASSERT_EQ(FtpEnableTraceA("send.log", 0), 1);
    Pair pair;
    g_rec.sent.clear();
    const char line[] = "PASS hunter2\r\nter3\r\n";
    {
        net::SecretSend secret(line, 20, 5);
        net::send(pair.a, line, 14, 0);
        net::send(pair.a, line + 14, 6, 0);    // the rest of the line, sent apart
        net::send(pair.a, "money\r\n", 7, 0);  // bytes from elsewhere: masked whole
    }
    net::send(pair.a, "NOOP\r\n", 6, 0);
    EXPECT_EQ(g_rec.sent,
              (std::vector<std::string>{"PASS *******\r\n", "****\r\n", "*****\r\n", "NOOP\r\n"}));
    std::string arrived;
    char buffer[64];
    while (arrived.size() < 33) {
        int n = net::recv(pair.b, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        arrived.append(buffer, n);
    }
    EXPECT_EQ(arrived, "PASS hunter2\r\nter3\r\nmoney\r\nNOOP\r\n");
    FtpUninitialize();
}

// A network proxy's credentials never reach the send hook: SOCKS5's login
// record is masked whole, the HTTP request from its credentials on.
TEST_F(Tracing, ProxyCredentialsAreMasked) {
    using qnf::test::ProxyStep;
    using qnf::test::ScriptedProxy;
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    ASSERT_EQ(FtpEnableTraceA("proxy.log", 0), 1);
    const std::string greeting = "220 ready\r\n";
    const ProxyStep quit{0, "QUIT\r\n", "221 bye\r\n", true};
    {
        ScriptedProxy socks(
            {{4, "", std::string("\x05\x02", 2), false},
             {12, "", std::string("\x01\x00", 2), false},
             {10, "", std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x15", 10) + greeting,
              false},
             quit});
        g_rec.sent.clear();
        FTPNETPROXY record{
            sizeof record, FTP_NETPROXY_SOCKS5, 0, socks.port(), "127.0.0.1", "bob", "s3cret", 0};
        HCLIENT h = FtpConnectThroughA("127.0.0.1", 21, 5, 0, &record);
        ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
        FtpDisconnect(h);
        ASSERT_EQ(socks.received().find("s3cret"), 10u);  // it did go to the proxy
        ASSERT_GE(g_rec.sent.size(), 3u);
        EXPECT_EQ(g_rec.sent[1], std::string(12, '*'));
        for (const std::string& s : g_rec.sent) EXPECT_EQ(s.find("s3cret"), std::string::npos);
    }
    {
        ScriptedProxy http({{0, "\r\n\r\n", "HTTP/1.1 200 OK\r\n\r\n" + greeting, false}, quit});
        g_rec.sent.clear();
        FTPNETPROXY record{
            sizeof record, FTP_NETPROXY_HTTP, 0, http.port(), "127.0.0.1", "user", "pw", 0};
        HCLIENT h = FtpConnectThroughA("127.0.0.1", 21, 5, 0, &record);
        ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
        FtpDisconnect(h);
        ASSERT_NE(http.received().find("dXNlcjpwdw=="), std::string::npos);
        ASSERT_FALSE(g_rec.sent.empty());
        EXPECT_EQ(g_rec.sent[0],
                  "CONNECT 127.0.0.1:21 HTTP/1.1\r\nHost: 127.0.0.1:21\r\n"
                  "Proxy-Authorization: Basic ************\r\n\r\n");
    }
    FtpDisableTrace();
    FtpUninitialize();
}

TEST_F(Tracing, TextRecordsAreCutAt1023AndDropTheDumpBit) {
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    ASSERT_EQ(FtpEnableTraceA("text.log", TRACE_HEXDUMP), 1);
    g_rec.written.clear();
    std::string longText(2000, 'x');
    EXPECT_EQ(net::TraceText(TRACE_WARNING | TRACE_HEXDUMP, "%s", longText.c_str()), 1);
    const char* empty = "";
    EXPECT_EQ(net::TraceText(TRACE_INFO, empty), 0);
    EXPECT_EQ(net::TraceText(TRACE_INFO, nullptr), 0);
    const char secret[] = "PASS pw\r\n";
    {
        net::SecretSend sending(secret, 9, 5);
        EXPECT_EQ(net::TraceData(TRACE_HEXDUMP, secret, 9), 1);
    }
    ASSERT_EQ(g_rec.written.size(), 2u);
    EXPECT_EQ(g_rec.written[0].flags, static_cast<std::uint32_t>(TRACE_WARNING));
    EXPECT_EQ(g_rec.written[0].length, 0);
    EXPECT_EQ(g_rec.written[0].data, std::string(1023, 'x'));
    EXPECT_EQ(g_rec.written[1].flags, static_cast<std::uint32_t>(TRACE_HEXDUMP));
    EXPECT_EQ(g_rec.written[1].data, "PASS **\r\n");
    FtpUninitialize();
}

// A TLS login: the library's records of the encrypted paths are there, and
// neither they nor the send hook ever carry the password.
class TracingTls : public qnf::test::TlsTest {
  protected:
    void SetUp() override {
        // Put in place before the base set-up, because a component stays bound once loaded. The
        // test makes no FtpInitializeA call of its own and relies on the base class for that.
        platform::OverrideModule(net::kTraceComponent, &kStandIn);
        TlsTest::SetUp();
    }
};

TEST_F(TracingTls, EncryptedRecordsComeWithoutThePassword) {
    qnf::test::FakeTls tls;
    ServeExplicit(tls);
    ASSERT_EQ(FtpEnableTraceA("tls.log", TRACE_HEXDUMP), 1);
    // Drops what earlier tests and the enable itself left, so the flags below can be set just by
    // this session.
    g_rec.written.clear();
    g_rec.sent.clear();
    HCLIENT h = ConnectAndLogin();
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    FtpDisconnect(h);
    FtpDisableTrace();
    bool encrypted = false, decrypted = false, dumpedPass = false;
    for (const Written& w : g_rec.written) {
        EXPECT_EQ(w.data.find("secret"), std::string::npos) << w.data;
        encrypted |= w.data.rfind("Encrypted buffer of ", 0) == 0;
        decrypted |= w.data.rfind("Decrypted buffer of ", 0) == 0;
        // A dump carries the dump flag alone, while text records have that bit removed. Comparing
        // the whole value therefore tells the dumped command from a text that happens to start
        // with PASS.
        dumpedPass |= w.flags == TRACE_HEXDUMP && w.data.rfind("PASS ", 0) == 0;
    }
    EXPECT_TRUE(encrypted);
    EXPECT_TRUE(decrypted);
    EXPECT_TRUE(dumpedPass) << "the plaintext of the PASS line is dumped, masked";
    for (const std::string& s : g_rec.sent) EXPECT_EQ(s.find("secret"), std::string::npos);
}

// Which commands carry a secret is decided where command lines are made: the
// password and the account in any case, also with the argument in the
// command's own text, and no other word that merely starts like them.
TEST_F(TracingTls, PasswordAndAccountCommandsAreTracedMasked) {
    server.On("PASSWORD", "502 No");
    HCLIENT h = Connect(0);
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    ASSERT_EQ(FtpEnableTraceA("plain.log", 0), 1);
    struct Case {
        const char* command;
        const char* argument;
        const char* traced;
    } cases[] = {
        {"pass", "hunter4", "pass *******\r\n"},
        {"ACCT", "money", "ACCT *****\r\n"},
        {"PASS hunter5", nullptr, "PASS *******\r\n"},
        {"PASSWORD", "open", "PASSWORD open\r\n"},
        {"NOOP", nullptr, "NOOP\r\n"},
    };
    for (const Case& c : cases) {
        g_rec.sent.clear();
        FtpCommandA(h, c.command, c.argument);
        EXPECT_EQ(g_rec.sent, std::vector<std::string>{c.traced}) << c.command;
    }
    FtpDisableTrace();
    FtpDisconnect(h);
}

}  // namespace
}  // namespace qnf::test
