// Verified transfers against real servers: proftpd gives digests (plain and over explicit
// TLS), vsftpd and pure-ftpd none, so their transfers are "not verified".
#include <gtest/gtest.h>

#include <fstream>
#include <string>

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

INSTANTIATE_TEST_SUITE_P(Servers, RealVerify,
                         ::testing::Values(ServerAndTls{ServerKind::kProftpd, Tls::kNone},
                                           ServerAndTls{ServerKind::kProftpd, Tls::kExplicit},
                                           ServerAndTls{ServerKind::kVsftpd, Tls::kNone},
                                           ServerAndTls{ServerKind::kPureFtpd, Tls::kExplicit}),
                         ServerAndTlsName);

}  // namespace
}  // namespace qnf::test
