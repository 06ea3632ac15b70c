// Verified transfers against real servers: proftpd gives digests (plain and over explicit
// TLS), vsftpd and pure-ftpd none, so their transfers are "not verified".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/real_secure_session.h"
#include "support/test_data.h"

namespace qnf::test {
namespace {

class RealVerify : public RealSecureSessionTest {
  protected:
    // The outcome a server of this kind must give.
    int Expected() const {
        return kind() == ServerKind::kProftpd ? FTP_VERIFY_MATCHED : FTP_VERIFY_UNAVAILABLE;
    }
};

TEST_P(RealVerify, BothWaysWithEachAlgorithm) {
    const std::string bytes = RandomBytes(2u << 20, 5);
    std::ofstream(Local("up.bin"), std::ios::binary) << bytes;
    for (DWORD algorithm : {FTP_HASH_AUTO, FTP_HASH_MD5, FTP_HASH_SHA512}) {
        SCOPED_TRACE(algorithm);
        ASSERT_EQ(FtpSetTransferVerification(h, algorithm), 0);
        ASSERT_EQ(FtpPutFileA(h, Local("up.bin").c_str(), "copy.bin", 0), 0) << FtpGetLastError();
        EXPECT_EQ(FtpGetTransferVerification(h), Expected());
        ASSERT_EQ(FtpGetFileA(h, Local("back.bin").c_str(), "copy.bin", 0), 0) << FtpGetLastError();
        EXPECT_EQ(FtpGetTransferVerification(h), Expected());
        EXPECT_TRUE(ReadFile(Local("back.bin")) == bytes);
    }
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
}

// Over three connections: a file in ranges, each checked by the server's digest of its range
// (proftpd gives them through its X commands), and a directory of files, each verified on the
// session that copied it; and a mirror of that directory over the sessions, each copy reported
// with its outcome.
TEST_P(RealVerify, RangesAndPooledFilesAreVerified) {
    const std::string big = RandomBytes(5u << 20, 9);
    MakeFile("big.bin", big);
    for (int i = 0; i < 6; ++i) MakeFile("set/f" + std::to_string(i), RandomBytes(70000, i));
    ASSERT_EQ(FtpSetTransferConnections(h, 3), 0);
    ASSERT_EQ(FtpSetTransferVerification(h, FTP_HASH_SHA256), 0);

    ASSERT_EQ(FtpGetFileParallelA(h, Local("big.bin").c_str(), "big.bin", 0), 0)
        << FtpGetLastError();
    EXPECT_EQ(FtpGetTransferVerification(h), Expected());
    EXPECT_TRUE(ReadFile(Local("big.bin")) == big);

    std::filesystem::create_directory(local / "set");
    ASSERT_EQ(FtpGetMultipleFilesA(h, Local("set").c_str(), "set", nullptr), 0)
        << FtpGetLastError();
    EXPECT_EQ(FtpGetTransferVerification(h), Expected());

    ASSERT_EQ(FtpSetTransferVerification(h, FTP_HASH_NONE), 0);
    std::vector<DWORD> outcomes;
    FTPMIRROROPTIONS options{};
    options.dwSize = sizeof options;
    options.dwFlags = FTP_MIRROR_VERIFY;
    options.lpfnAction = [](HCLIENT, LPFTPMIRRORACTION action, DWORD_PTR param) -> BOOL {
        if (action->dwAction == FTP_MIRROR_ACTION_COPY)
            reinterpret_cast<std::vector<DWORD>*>(param)->push_back(action->dwVerify);
        return 1;
    };
    options.dwParam = reinterpret_cast<DWORD_PTR>(&outcomes);
    ASSERT_EQ(FtpMirrorDirectoryA(h, Local("mirror").c_str(), "set", &options), 0)
        << FtpGetLastError();
    EXPECT_EQ(outcomes, std::vector<DWORD>(6, static_cast<DWORD>(Expected())));
    EXPECT_EQ(options.dwFilesNotVerified, Expected() == FTP_VERIFY_MATCHED ? 0u : 6u);
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
}

INSTANTIATE_TEST_SUITE_P(Servers, RealVerify,
                         ::testing::Values(ServerAndTls{ServerKind::kProftpd, Tls::kNone},
                                           ServerAndTls{ServerKind::kProftpd, Tls::kExplicit},
                                           ServerAndTls{ServerKind::kVsftpd, Tls::kNone},
                                           ServerAndTls{ServerKind::kPureFtpd, Tls::kExplicit}),
                         ServerAndTlsName);

}  // namespace
}  // namespace qnf::test
