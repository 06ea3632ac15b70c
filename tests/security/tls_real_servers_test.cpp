// FTPS against real servers on loopback: TLS required on both channels, session reuse
// required on data connections, certificates from a throw-away CA trusted for the test
// (support/trusted_ca.h).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "control/reset.h"
#include "qnfcli32.h"
#include "support/real_session.h"
#include "support/test_data.h"
#include "support/test_pki.h"
#include "support/trusted_ca.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

// A few MiB: enough for many records and windows, small enough to keep the suite fast.
constexpr std::size_t kFileSize = 3 * 1024 * 1024 + 123;

// Implicit TLS is FTP_OPTION_SECURE alone: the handshake comes before the greeting. Explicit TLS
// adds the AUTH bits, and with FTP_OPTION_SECURE_AUTH_TLS the command sent is "AUTH TLS" instead
// of the default "AUTH TLS-P".
DWORD Options(Tls tls) {
    return tls == Tls::kImplicit
               ? FTP_OPTION_SECURE
               : FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH | FTP_OPTION_SECURE_AUTH_TLS;
}

using Case = std::tuple<ServerKind, Tls>;

class RealTls : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
        // Reached only if initialising worked, because ASSERT_TRUE returns from SetUp. TearDown
        // runs even then and must not uninitialise a library that never started.
        initialized_ = true;
    }
    // Goes from the inside out: the client says goodbye while its server still runs, and the
    // library goes last because FtpDisconnect needs it.
    void TearDown() override {
        if (h != INVALID_CLIENT) FtpDisconnect(h);
        server.Stop();
        if (initialized_) FtpUninitialize();
    }
    ServerKind kind() const { return std::get<0>(GetParam()); }
    Tls tls() const { return std::get<1>(GetParam()); }

    HCLIENT Connect(DWORD extra = 0) {
        return FtpConnectExA("127.0.0.1", server.port(), 10, Options(tls()) | extra);
    }
    void LogIn(DWORD extra = 0) {
        h = Connect(extra);
        ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
        ASSERT_EQ(FtpLoginA(h, server.user().c_str(), server.password().c_str(), nullptr), 230)
            << FtpGetLastError();
        ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
        char path[512] = "";
        ASSERT_EQ(FtpGetDirectoryA(h, path, sizeof path), 257);
        home = path;
    }
    fs::path OnDisk(const std::string& name) const { return ServedPath(server, home, name); }
    void MakeFile(const std::string& name, const std::string& bytes) {
        fs::path file = OnDisk(name);
        std::ofstream(file, std::ios::binary) << bytes;
        ASSERT_TRUE(OwnLike(file, file.parent_path()));
    }
    std::string Download(const std::string& name) {
        if (FtpOpenFileA(h, name.c_str(), FTP_FILE_READ) == FTP_ERROR)
            return "<open error " + std::to_string(FtpGetLastError()) + ">";
        std::string bytes, buffer(65536, '\0');
        int n;
        while ((n = FtpRead(h, buffer.data(), static_cast<INT>(buffer.size()))) > 0)
            bytes.append(buffer.data(), static_cast<std::size_t>(n));
        if (FtpCloseFile(h) == FTP_ERROR)
            return "<close error " + std::to_string(FtpGetLastError()) + ">";
        return bytes;
    }
    bool Upload(const std::string& name, const std::string& bytes) {
        if (FtpOpenFileA(h, name.c_str(), FTP_FILE_WRITE) == FTP_ERROR) return false;
        bool ok = true;
        for (std::size_t at = 0; at < bytes.size() && ok; at += 100000) {
            std::size_t n = std::min<std::size_t>(100000, bytes.size() - at);
            ok = FtpWrite(h, bytes.data() + at, static_cast<INT>(n)) == static_cast<INT>(n);
        }
        return FtpCloseFile(h) != FTP_ERROR && ok;
    }
    void StartServer(const std::string& cert_host = "") {
        if (auto why = RealServer::Unavailable(kind(), tls(), cert_host)) {
            if (RealServersRequired()) FAIL() << *why;
            GTEST_SKIP() << *why;
        }
        ASSERT_TRUE(server.Start(kind(), tls(), cert_host)) << server.error();
    }

    RealServer server;
    HCLIENT h = INVALID_CLIENT;
    std::string home;

  private:
    bool initialized_ = false;
};

TEST_P(RealTls, TransfersListingsRestartAndRebuild) {
    StartServer();
    TrustedCa trust(server.ca_file());
    LogIn();
    std::string file = RandomBytes(kFileSize, 11);
    MakeFile("down.bin", file);

    for (BOOL passive : {1, 0}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        FtpSetPassiveMode(h, passive);
        EXPECT_TRUE(Download("down.bin") == file);
        std::string up = RandomBytes(kFileSize, passive ? 21 : 22);
        ASSERT_TRUE(Upload("up.bin", up)) << FtpGetLastError();
        EXPECT_TRUE(ReadFile(OnDisk("up.bin")) == up) << "upload cut or changed";

        ASSERT_NE(FtpOpenDirectoryA(h, ""), FTP_ERROR) << FtpGetLastError();
        bool seen = false;
        FTPFILESTATUSA status{};
        for (BOOL more = FtpGetFirstFileA(h, &status); more; more = FtpGetNextFileA(h, &status))
            seen = seen || std::strcmp(status.szFileName, "down.bin") == 0;
        FtpCloseDirectory(h);
        EXPECT_TRUE(seen);
    }

    ASSERT_EQ(FtpRestart(h, 1000000), 0);
    EXPECT_TRUE(Download("down.bin") == file.substr(1000000));

    // A rebuilt control connection is secured again, asks for protected data again, and
    // its data connections resume its new session.
    // The image type is sent again by the rebuild itself: without it the
    // servers that convert ASCII would alter the bytes.
    ASSERT_EQ(ResynchronizeClient(h), 200) << FtpGetLastError();
    std::string again = Download("down.bin");
    EXPECT_EQ(again.size(), file.size()) << again.substr(0, 40);
    EXPECT_TRUE(again == file);
}

TEST_P(RealTls, SecurityInformationDescribesTheControlConnection) {
    StartServer();
    TrustedCa trust(server.ca_file());
    LogIn();
    SECURITYINFOA info{};
    info.dwSize = sizeof info;
    ASSERT_TRUE(FtpGetSecurityInformationA(h, &info)) << FtpGetLastError();
    EXPECT_EQ(info.dwProtocol, static_cast<DWORD>(SECURITY_PROTOCOL_TLS13));
    EXPECT_TRUE(info.dwCipher == SECURITY_CIPHER_AES || info.dwCipher == SECURITY_CIPHER_CHACHA20);
    EXPECT_GE(info.dwCipherStrength, 128u);
    EXPECT_EQ(info.dwKeyExchange, static_cast<DWORD>(SECURITY_KEYEX_ECDH));
    EXPECT_EQ(info.dwCertStatus, static_cast<DWORD>(SECURITY_CERTIFICATE_VALID));
    ASSERT_NE(info.lpszCertIssuer, nullptr);
    ASSERT_NE(info.lpszCertSubject, nullptr);
    EXPECT_STRNE(info.lpszCertIssuer, info.lpszCertSubject);
    EXPECT_GE(info.stCertIssued.wYear, 2024);
    EXPECT_GT(
        info.stCertExpires.wYear * 10000 + info.stCertExpires.wMonth * 100 +
            info.stCertExpires.wDay,
        info.stCertIssued.wYear * 10000 + info.stCertIssued.wMonth * 100 + info.stCertIssued.wDay);
}

TEST_P(RealTls, CertificateForAnotherNameIsRefusedUnlessAccepted) {
    StartServer("ftp.elsewhere.test");
    TrustedCa trust(server.ca_file());
    EXPECT_EQ(Connect(), INVALID_CLIENT);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_SECURE_CERTIFICATE));

    LogIn(FTP_OPTION_SECURE_UNVERIFIED);
    SECURITYINFOA info{};
    info.dwSize = sizeof info;
    ASSERT_TRUE(FtpGetSecurityInformationA(h, &info));
    EXPECT_EQ(info.dwCertStatus, static_cast<DWORD>(SECURITY_CERTIFICATE_NOMATCH));
    MakeFile("small.bin", "accepted all the same");
    EXPECT_EQ(Download("small.bin"), "accepted all the same");
}

TEST_P(RealTls, ServerOfAnUntrustedCaIsRefusedUnlessAccepted) {
    server.OwnCa(true);
    StartServer();
    TempDir elsewhere;
    Pki other;  // another CA, trusted instead of the server's
    TrustedCa trust(other.caFile);
    EnvVar noDir("SSL_CERT_DIR", elsewhere.path().c_str());
    EXPECT_EQ(Connect(), INVALID_CLIENT);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_SECURE_CERTIFICATE));

    h = Connect(FTP_OPTION_SECURE_UNVERIFIED);
    ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_SECURE_CERTIFICATE));
    SECURITYINFOA info{};
    info.dwSize = sizeof info;
    ASSERT_TRUE(FtpGetSecurityInformationA(h, &info));
    EXPECT_EQ(info.dwCertStatus, static_cast<DWORD>(SECURITY_CERTIFICATE_UNTRUSTED));
}

// Five server and mode pairs, so each test above runs five times.
INSTANTIATE_TEST_SUITE_P(Servers, RealTls,
                         ::testing::Values(Case{ServerKind::kVsftpd, Tls::kExplicit},
                                           Case{ServerKind::kVsftpd, Tls::kImplicit},
                                           Case{ServerKind::kPureFtpd, Tls::kExplicit},
                                           Case{ServerKind::kProftpd, Tls::kExplicit},
                                           Case{ServerKind::kProftpd, Tls::kImplicit}),
                         [](const auto& info) {
                             // Test names must be unique and made of letters, digits and
                             // underscores; server plus mode gives each pair its own.
                             return std::string(ServerName(std::get<0>(info.param))) + "_" +
                                    TlsName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace qnf::test
