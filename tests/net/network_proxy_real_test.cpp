// Through real network proxies (danted for SOCKS5, tinyproxy for HTTP CONNECT) on 127.0.0.2
// to real servers on 127.0.0.1, plain and over explicit TLS: listings, byte-exact transfers
// both ways, passive and (SOCKS5 only) active mode, and the rebuild of a lost control
// connection. The servers must only ever see 127.0.0.2.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>

#include "qnfcli32.h"
#include "support/portable.h"
#include "support/real_session.h"
#include "support/test_data.h"
#include "support/test_sockets.h"
#include "support/trusted_ca.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

using ProxyCase = std::tuple<ServerKind, ServerKind, Tls, bool>;  // proxy, server, TLS, passive

class RealNetworkProxy : public ::testing::TestWithParam<ProxyCase> {
  protected:
    void SetUp() override {
        auto [proxyKind, serverKind, tls, passive] = GetParam();
        local = MakeTempDirectory("qnf-netproxy-real");
        ASSERT_FALSE(local.empty());
        ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
        initialized_ = true;
        server.LogConnections(true);
        QNF_START_REAL_SERVER_OR_SKIP(server, serverKind, tls);
        QNF_START_REAL_SERVER_OR_SKIP(proxy, proxyKind);
        if (tls != Tls::kNone) trust_.emplace(server.ca_file());
        record.dwSize = sizeof record;
        record.dwProxyType =
            proxyKind == ServerKind::kHttpProxy ? FTP_NETPROXY_HTTP : FTP_NETPROXY_SOCKS5;
        record.nProxyPort = static_cast<UINT>(proxy.port());
        record.lpszProxyHost = "127.0.0.2";
        if (proxyKind == ServerKind::kSocks5Auth) {
            record.lpszProxyUser = proxy.user().c_str();
            proxyPassword = proxy.password();
            record.lpszProxyPassword = proxyPassword.c_str();
            proxyUser = proxy.user();
            record.lpszProxyUser = proxyUser.c_str();
        }
        DWORD options = tls == Tls::kNone ? 0
                                          : FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH |
                                                FTP_OPTION_SECURE_AUTH_TLS;
        h = FtpConnectThroughA("127.0.0.1", static_cast<UINT>(server.port()), 10, options, &record);
        ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError() << " proxy reply " << record.dwProxyReply;
        EXPECT_EQ(record.dwProxyReply, proxyKind == ServerKind::kHttpProxy ? 200u : 0u);
        ASSERT_EQ(FtpLoginA(h, server.user().c_str(), server.password().c_str(), nullptr), 230);
        FtpSetPassiveMode(h, passive);
        ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
        char path[512] = "";
        ASSERT_EQ(FtpGetDirectoryA(h, path, sizeof path), 257);
        home = path;
    }
    void TearDown() override {
        if (h != INVALID_CLIENT) FtpDisconnect(h);
        trust_.reset();
        proxy.Stop();
        server.Stop();
        if (initialized_) FtpUninitialize();
        if (!local.empty()) fs::remove_all(local);
    }

    fs::path OnDisk(const std::string& name) const { return ServedPath(server, home, name); }
    std::string Local(const std::string& name) const { return (local / name).string(); }

    // vsftpd names the client of each connection and of each transfer in its log.
    void ExpectOnlyTheProxyInTheServerLog(int transfers) {
        if (std::get<1>(GetParam()) != ServerKind::kVsftpd) return;
        std::string log = ReadFile(server.log_file());
        EXPECT_EQ(log.find("Client \"127.0.0.1\""), std::string::npos) << log;
        int seen = 0;
        for (std::size_t at = 0; (at = log.find("] OK ", at)) != std::string::npos; ++at)
            seen += log.compare(at, 4, "] OK") == 0 &&
                    log.find("OAD: Client \"127.0.0.2\"", at) == log.find("OAD: ", at) &&
                    log.find("OAD: ", at) < log.find('\n', at);
        EXPECT_EQ(seen, transfers) << log;
        EXPECT_NE(log.find("CONNECT: Client \"127.0.0.2\""), std::string::npos) << log;
    }

    RealServer server;
    RealServer proxy;
    std::optional<TrustedCa> trust_;
    FTPNETPROXY record{};
    std::string proxyUser, proxyPassword;
    HCLIENT h = INVALID_CLIENT;
    std::string home;
    fs::path local;

  private:
    bool initialized_ = false;
};

TEST_P(RealNetworkProxy, ListingAndByteExactTransfersGoThroughTheProxy) {
    const std::string bytes = RandomBytes(10u << 20, 5);
    std::ofstream(Local("up.bin"), std::ios::binary) << bytes;
    ASSERT_EQ(FtpSetBufferSize(h, 1 << 20), 1 << 20);
    ASSERT_EQ(FtpPutFileA(h, Local("up.bin").c_str(), "tunnel.bin", 0), 0) << FtpGetLastError();
    EXPECT_TRUE(ReadFile(OnDisk("tunnel.bin")) == bytes) << "upload differs";
    ASSERT_EQ(FtpGetFileA(h, Local("down.bin").c_str(), "tunnel.bin", 0), 0) << FtpGetLastError();
    EXPECT_TRUE(ReadFile(Local("down.bin")) == bytes) << "download differs";

    ASSERT_NE(FtpOpenDirectoryA(h, nullptr), FTP_ERROR) << FtpGetLastError();
    FTPFILESTATUS status;
    bool listed = false;
    for (BOOL found = FtpGetFirstFileA(h, &status); found; found = FtpGetNextFileA(h, &status))
        listed |=
            std::string(status.szFileName) == "tunnel.bin" && status.dwFileSize == bytes.size();
    FtpCloseDirectory(h);
    EXPECT_TRUE(listed);
    FtpDisconnect(h);
    h = INVALID_CLIENT;
    ExpectOnlyTheProxyInTheServerLog(2);  // the upload and the download
}

TEST_P(RealNetworkProxy, LostControlConnectionIsRebuiltThroughTheProxy) {
    // Large enough that the final reply cannot have come before the control connection dies.
    std::ofstream(OnDisk("big.bin"), std::ios::binary) << RandomBytes(8u << 20, 7);
    std::ofstream(OnDisk("f.txt")) << "some text";
    ASSERT_NE(FtpOpenFileA(h, "big.bin", FTP_FILE_READ), FTP_ERROR) << FtpGetLastError();
    char buffer[4096];
    ASSERT_GT(FtpRead(h, buffer, sizeof buffer), 0);
    ShutdownSocket(static_cast<int>(FtpGetSocket(h)));
    while (FtpRead(h, buffer, sizeof buffer) > 0) {
    }
    FtpCloseFile(h);
    ASSERT_EQ(FtpGetFileA(h, Local("f.txt").c_str(), "f.txt", 0), 0) << FtpGetLastError();
    EXPECT_EQ(ReadFile(Local("f.txt")), "some text");
    FtpDisconnect(h);
    h = INVALID_CLIENT;
    ExpectOnlyTheProxyInTheServerLog(2);  // the server sent all of the first download
}

std::vector<ProxyCase> Cases() {
    std::vector<ProxyCase> cases;
    for (ServerKind proxy : {ServerKind::kSocks5, ServerKind::kSocks5Auth, ServerKind::kHttpProxy})
        for (ServerKind server : {ServerKind::kVsftpd, ServerKind::kPureFtpd, ServerKind::kProftpd})
            for (Tls tls : {Tls::kNone, Tls::kExplicit})
                for (bool passive : {true, false})
                    if (passive || proxy != ServerKind::kHttpProxy)
                        cases.emplace_back(proxy, server, tls, passive);
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<ProxyCase>& info) {
    auto [proxy, server, tls, passive] = info.param;
    return std::string(ServerName(proxy)) + "_" + ServerName(server) + "_" + TlsName(tls) +
           (passive ? "_Passive" : "_Active");
}

INSTANTIATE_TEST_SUITE_P(Proxies, RealNetworkProxy, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace qnf::test

namespace qnf::test {
namespace {

// A file name that is removed again at the end of the scope.
struct TempFile {
    explicit TempFile(const std::string& prefix) : path(prefix + std::to_string(ProcessId())) {}
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

class RealNetworkProxies : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(FtpInitializeA(nullptr, nullptr)); }
    void TearDown() override { FtpUninitialize(); }
};

TEST_F(RealNetworkProxies, WrongPasswordAndUnreachableTargetsFailClearly) {
    RealServer server, socks, socksAuth, http;
    QNF_START_REAL_SERVER_OR_SKIP(server, ServerKind::kVsftpd);
    QNF_START_REAL_SERVER_OR_SKIP(socks, ServerKind::kSocks5);
    QNF_START_REAL_SERVER_OR_SKIP(socksAuth, ServerKind::kSocks5Auth);
    QNF_START_REAL_SERVER_OR_SKIP(http, ServerKind::kHttpProxy);
    const std::string user = socksAuth.user();
    // A port of the server's block that nothing listens on.
    const UINT closed = static_cast<UINT>(server.passive_max());
    struct Case {
        const char* name;
        const RealServer& proxy;
        DWORD type;
        const char* user;
        const char* password;
        UINT port;
        DWORD error;
        DWORD reply;
    } cases[] = {
        {"wrong password", socksAuth, FTP_NETPROXY_SOCKS5, user.c_str(), "wrong",
         static_cast<UINT>(server.port()), ERROR_FTP_NETPROXY_AUTH, 1},
        {"no credentials", socksAuth, FTP_NETPROXY_SOCKS5, nullptr, nullptr,
         static_cast<UINT>(server.port()), ERROR_FTP_NETPROXY_AUTH, 0},
        {"socks: nothing at the target", socks, FTP_NETPROXY_SOCKS5, nullptr, nullptr, closed,
         ERROR_FTP_NETPROXY_REFUSED, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FTPNETPROXY record{sizeof record, c.type, 0,          static_cast<UINT>(c.proxy.port()),
                           "127.0.0.2",   c.user, c.password, 0};
        EXPECT_EQ(FtpConnectThroughA("127.0.0.1", c.port, 10, 0, &record), INVALID_CLIENT);
        EXPECT_EQ(FtpGetLastError(), c.error);
        EXPECT_EQ(record.dwProxyReply, c.reply);
    }
    // tinyproxy answers a target it cannot reach with a 5xx status of its own.
    FTPNETPROXY record{sizeof record, FTP_NETPROXY_HTTP, 0,       static_cast<UINT>(http.port()),
                       "127.0.0.2",   nullptr,           nullptr, 0};
    EXPECT_EQ(FtpConnectThroughA("127.0.0.1", closed, 10, 0, &record), INVALID_CLIENT);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_NETPROXY_REFUSED));
    EXPECT_GE(record.dwProxyReply, 500u);
}

// An FTP proxy on top of the network proxy: the network proxy carries the connections to
// the FTP proxy, which names the server from the login.
TEST_F(RealNetworkProxies, AnFtpProxyBehindTheNetworkProxy) {
    RealServer server, ftpProxy, socks;
    QNF_START_REAL_SERVER_OR_SKIP(server, ServerKind::kVsftpd);
    QNF_START_REAL_SERVER_OR_SKIP(ftpProxy, ServerKind::kFtpProxy);
    QNF_START_REAL_SERVER_OR_SKIP(socks, ServerKind::kSocks5);
    std::ofstream(server.root() + "/two-hops.txt") << "two hops";
    FTPNETPROXY record{sizeof record,
                       FTP_NETPROXY_SOCKS5,
                       0,
                       static_cast<UINT>(socks.port()),
                       "127.0.0.2",
                       nullptr,
                       nullptr,
                       0};
    std::string target = "127.0.0.1:" + std::to_string(server.port());
    HCLIENT h = FtpProxyConnectThroughA(FTP_PROXY_USER, "127.0.0.1", ftpProxy.port(), nullptr,
                                        nullptr, target.c_str(), 10, 0, &record);
    ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
    ASSERT_EQ(FtpLoginA(h, server.user().c_str(), server.password().c_str(), nullptr), 230);
    FtpSetPassiveMode(h, 1);
    TempFile local("/tmp/qnf-two-hops");
    ASSERT_EQ(FtpGetFileA(h, local.path.c_str(), "two-hops.txt", 0), 0) << FtpGetLastError();
    EXPECT_EQ(ReadFile(local.path), "two hops");
    FtpDisconnect(h);
}

TEST_F(RealNetworkProxies, ActiveModeThroughAnHttpProxyFailsBeforeAnythingIsSent) {
    RealServer server, http;
    server.LogConnections(true);
    QNF_START_REAL_SERVER_OR_SKIP(server, ServerKind::kVsftpd);
    QNF_START_REAL_SERVER_OR_SKIP(http, ServerKind::kHttpProxy);
    FTPNETPROXY record{sizeof record, FTP_NETPROXY_HTTP, 0,       static_cast<UINT>(http.port()),
                       "127.0.0.2",   nullptr,           nullptr, 0};
    HCLIENT h = FtpConnectThroughA("127.0.0.1", static_cast<UINT>(server.port()), 10, 0, &record);
    ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
    ASSERT_EQ(FtpLoginA(h, server.user().c_str(), server.password().c_str(), nullptr), 230);
    FtpSetPassiveMode(h, 0);
    EXPECT_EQ(FtpOpenFileA(h, "anything", FTP_FILE_READ), FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_NETPROXY_ACTIVE));
    // The client goes on in passive mode.
    FtpSetPassiveMode(h, 1);
    EXPECT_NE(FtpOpenDirectoryA(h, nullptr), FTP_ERROR) << FtpGetLastError();
    FtpCloseDirectory(h);
    FtpDisconnect(h);
    std::string log = ReadFile(server.log_file());
    EXPECT_EQ(log.find("\"PORT"), std::string::npos) << log;
    EXPECT_EQ(log.find("\"RETR"), std::string::npos) << log;
}

}  // namespace
}  // namespace qnf::test
