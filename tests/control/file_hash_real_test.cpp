// Server digests from proftpd with its digest module, plain and over explicit TLS: every
// algorithm through HASH and through the X commands, and a range; vsftpd has none.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <string>

#include "support/digest_hex.h"
#include "support/real_secure_session.h"
#include "support/test_data.h"

namespace qnf::test {
namespace {

// CRC-32 (IEEE, reflected), bit by bit: OpenSSL has none.
unsigned long Crc32(const std::string& bytes) {
    unsigned long crc = 0xFFFFFFFFul;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320ul & (0ul - (crc & 1)));
    }
    return crc ^ 0xFFFFFFFFul;
}

// The digest as OpenSSL computes it, in lower-case hex.
std::string Expected(DWORD algorithm, const std::string& bytes) {
    const EVP_MD* md = algorithm == FTP_HASH_MD5      ? EVP_md5()
                       : algorithm == FTP_HASH_SHA1   ? EVP_sha1()
                       : algorithm == FTP_HASH_SHA256 ? EVP_sha256()
                                                      : EVP_sha512();
    return DigestHex(md, bytes);
}

class RealFileHash : public RealSecureSessionTest {};

TEST_P(RealFileHash, EveryAlgorithmThroughHashAndThroughTheXCommands) {
    const std::string bytes = RandomBytes(300000, 7);
    MakeFile("data file.bin", bytes);
    for (DWORD algorithm : {FTP_HASH_MD5, FTP_HASH_SHA1, FTP_HASH_SHA256, FTP_HASH_SHA512}) {
        SCOPED_TRACE(algorithm);
        char digest[129] = "";
        EXPECT_EQ(FtpGetFileHashA(h, "data file.bin", algorithm, 0, 0, digest, sizeof digest), 213)
            << FtpGetLastError();
        EXPECT_EQ(digest, Expected(algorithm, bytes));
        // A range: the server's HASH ignores RANG, so the X command gives it.
        EXPECT_EQ(FtpGetFileHashA(h, "data file.bin", algorithm, 1000, 5000, digest, sizeof digest),
                  250)
            << FtpGetLastError();
        EXPECT_EQ(digest, Expected(algorithm, bytes.substr(1000, 4000)));
    }
    char crc[9] = "";
    EXPECT_EQ(FtpGetFileHashA(h, "data file.bin", FTP_HASH_CRC32, 0, 0, crc, sizeof crc), 213);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08lx", Crc32(bytes));
    EXPECT_STREQ(crc, buffer);
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
}

TEST_P(RealFileHash, AMissingFileFailsWithTheServersError) {
    char digest[129] = "";
    EXPECT_EQ(FtpGetFileHashA(h, "missing", FTP_HASH_SHA256, 0, 0, digest, sizeof digest),
              FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_ACCESS));
}

INSTANTIATE_TEST_SUITE_P(Proftpd, RealFileHash,
                         ::testing::Combine(::testing::Values(ServerKind::kProftpd),
                                            ::testing::Values(Tls::kNone, Tls::kExplicit)),
                         ServerAndTlsName);

class RealNoDigest : public RealSecureSessionTest {};

TEST_P(RealNoDigest, AServerWithoutDigestsIsNotSupported) {
    MakeFile("f", "abc");
    char digest[129] = "";
    EXPECT_EQ(FtpGetFileHashA(h, "f", FTP_HASH_SHA256, 0, 0, digest, sizeof digest), FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_NOTSUPPORTED));
}

INSTANTIATE_TEST_SUITE_P(Others, RealNoDigest,
                         ::testing::Combine(::testing::Values(ServerKind::kVsftpd,
                                                              ServerKind::kPureFtpd),
                                            ::testing::Values(Tls::kNone)),
                         ServerAndTlsName);

}  // namespace
}  // namespace qnf::test
