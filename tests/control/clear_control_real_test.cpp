// CCC against real servers: proftpd (set up to allow it) clears the control connection after
// the login and its data connections stay protected, also after a rebuild; vsftpd refuses
// it and the client goes on protected.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "qnfcli32.h"
#include "support/portable.h"
#include "support/real_session.h"
#include "support/test_data.h"
#include "support/test_sockets.h"
#include "support/trusted_ca.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

constexpr DWORD kExplicitTls = FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH |
                               FTP_OPTION_SECURE_AUTH_TLS | FTP_OPTION_CLEAR_CONTROL;

class RealClearControl : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
        local = MakeTempDirectory("qnf-ccc-real");
        ASSERT_FALSE(local.empty());
    }
    void TearDown() override {
        if (h != INVALID_CLIENT) FtpDisconnect(h);
        trust_.reset();
        server.Stop();
        FtpUninitialize();
        fs::remove_all(local);
    }
    // Logs in; the login's last error is kept in `loginError`.
    void Login() {
        trust_.emplace(server.ca_file());
        h = FtpConnectExA("127.0.0.1", static_cast<UINT>(server.port()), 10, kExplicitTls);
        ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
        FtpSetLastError(0);
        ASSERT_EQ(FtpLoginA(h, server.user().c_str(), server.password().c_str(), nullptr), 230)
            << FtpGetLastError();
        loginError = FtpGetLastError();
        FtpSetPassiveMode(h, 1);
        ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
    }
    // A round trip of 1 MiB; the server refuses data connections without TLS.
    void RoundTrip(const std::string& name) {
        const std::string bytes = RandomBytes(1u << 20, 9);
        std::ofstream((local / "up.bin").string(), std::ios::binary) << bytes;
        ASSERT_EQ(FtpPutFileA(h, (local / "up.bin").string().c_str(), name.c_str(), 0), 0)
            << FtpGetLastError();
        ASSERT_EQ(FtpGetFileA(h, (local / "down.bin").string().c_str(), name.c_str(), 0), 0)
            << FtpGetLastError();
        EXPECT_TRUE(ReadFile(local / "down.bin") == bytes);
    }
    int ClearedInTlsLog() const {
        std::string log = ReadFile(server.tls_log_file());
        int count = 0;
        for (std::size_t at = 0; (at = log.find("received CCC", at)) != std::string::npos; ++at)
            ++count;
        return count;
    }

    RealServer server;
    HCLIENT h = INVALID_CLIENT;
    std::optional<TrustedCa> trust_;
    DWORD loginError = 0;
    fs::path local;
};

TEST_F(RealClearControl, ProftpdClearsTheControlConnectionAndDataStaysProtected) {
    server.AllowClearControl(true);
    QNF_START_REAL_SERVER_OR_SKIP(server, ServerKind::kProftpd, Tls::kExplicit);
    Login();
    EXPECT_EQ(loginError, 0u);
    EXPECT_GE(ClearedInTlsLog(), 1) << ReadFile(server.tls_log_file());
    RoundTrip("after-ccc.bin");
    ASSERT_NE(FtpOpenDirectoryA(h, nullptr), FTP_ERROR) << FtpGetLastError();
    FtpCloseDirectory(h);

    // A rebuilt connection clears its control connection again after its login.
    int before = ClearedInTlsLog();
    ASSERT_NE(FtpOpenFileA(h, "after-ccc.bin", FTP_FILE_READ), FTP_ERROR) << FtpGetLastError();
    char buffer[4096];
    ASSERT_GT(FtpRead(h, buffer, sizeof buffer), 0);
    ShutdownSocket(static_cast<int>(FtpGetSocket(h)));
    while (FtpRead(h, buffer, sizeof buffer) > 0) {
    }
    FtpCloseFile(h);
    RoundTrip("after-rebuild.bin");
    EXPECT_GT(ClearedInTlsLog(), before);
}

TEST_F(RealClearControl, VsftpdRefusesAndTheConnectionStaysProtected) {
    QNF_START_REAL_SERVER_OR_SKIP(server, ServerKind::kVsftpd, Tls::kExplicit);
    Login();
    EXPECT_EQ(loginError, static_cast<DWORD>(ERROR_FTP_CCC_REFUSED));
    SECURITYINFO info{};
    info.dwSize = sizeof info;
    ASSERT_TRUE(FtpGetSecurityInformationA(h, &info));
    EXPECT_NE(info.dwProtocol, static_cast<DWORD>(SECURITY_PROTOCOL_NONE));
    RoundTrip("refused-ccc.bin");
}

}  // namespace
}  // namespace qnf::test
