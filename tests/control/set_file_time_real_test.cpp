// FtpSetFileTime against the real servers: pure-ftpd and proftpd through MFMT, vsftpd through
// the MDTM form; the time is read back from the file on disk and through MDTM.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/real_secure_session.h"

namespace qnf::test {
namespace {

class RealSetFileTime : public RealSecureSessionTest {};

TEST_P(RealSetFileTime, TheTimeLandsOnTheFileInUtc) {
    MakeFile("dated file", "abc");
    const SYSTEMTIME t{2019, 7, 0, 14, 21, 5, 9, 0};
    EXPECT_GE(FtpSetFileTimeA(h, "dated file", &t), 200) << FtpGetLastError();
    struct stat status {};
    ASSERT_EQ(::stat(OnDisk("dated file").string().c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 1563138309) << "2019-07-14 21:05:09 UTC";
    SYSTEMTIME back{};
    ASSERT_EQ(FtpGetFileTimeA(h, "dated file", &back), 213);
    EXPECT_EQ(back.wYear, 2019);
    EXPECT_EQ(back.wHour, 21);
    EXPECT_EQ(back.wSecond, 9);
    EXPECT_EQ(FtpSetFileTimeA(h, "missing", &t), FTP_ERROR);
}

INSTANTIATE_TEST_SUITE_P(Servers, RealSetFileTime,
                         ::testing::Combine(::testing::Values(ServerKind::kVsftpd,
                                                              ServerKind::kPureFtpd,
                                                              ServerKind::kProftpd),
                                            ::testing::Values(Tls::kNone)),
                         ServerAndTlsName);

}  // namespace
}  // namespace qnf::test
