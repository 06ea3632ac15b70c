// Server digests against the fake server: which commands go out for each kind of server,
// and what a wrong or refused answer gives.
#include <string>
#include <vector>

#include "control/digest_reply.h"
#include "control/session_fixture.h"
#include "support/wide_text.h"

namespace qnf::test {
namespace {

constexpr const char* kSha256 = "7d1a54127b222502f5b79b5fb0803061152a44f92b37e23c6527baf665d4da9a";

std::string Features(const std::vector<std::string>& lines) {
    std::string reply = "211-Features:\r\n";
    for (const std::string& line : lines) reply += " " + line + "\r\n";
    return reply + "211 End\r\n";
}

const std::string kHashServer = Features({"HASH CRC32;MD5;SHA-1*;SHA-256;SHA-512;", "RANG STREAM",
                                          "XCRC", "XMD5", "XSHA1", "XSHA256", "XSHA512"});

class FileHashTest : public SessionTest {
  protected:
    // Logs in with the given FEAT answer; FEAT itself is then behind the mark.
    void LogInOffering(const std::string& features) {
        server.On("FEAT", features);
        LogIn();
        char list[2048];
        ASSERT_GE(FtpGetFeaturesA(h, list, sizeof list), 0);
        Mark();
    }

    int Hash(DWORD algorithm, std::uint64_t start = 0, std::uint64_t end = 0) {
        digest[0] = '\0';
        return FtpGetFileHashA(h, "f.txt", algorithm, start, end, digest, sizeof digest);
    }

    char digest[129] = {};
};

TEST_F(FileHashTest, HashChoosesTheAlgorithmOnceAndGivesLowerCaseHex) {
    LogInOffering(kHashServer);
    server.On("OPTS", "200 SHA-256");
    server.On("HASH",
              "213-Computing SHA-256 digest\r\n213 SHA-256 0-7 " + std::string(kSha256) + " f.txt");
    EXPECT_EQ(Hash(FTP_HASH_SHA256), 213);
    EXPECT_STREQ(digest, kSha256);
    EXPECT_EQ(Hash(FTP_HASH_SHA256), 213);
    EXPECT_EQ(SentThenFence(), (Lines{"OPTS HASH SHA-256", "HASH f.txt", "HASH f.txt", "NOOP"}));
}

TEST_F(FileHashTest, TheMarkedAlgorithmNeedsNoOpts) {
    LogInOffering(kHashServer);
    server.On("HASH", "213 SHA-1 0-7 2FB5E13419FC89246865E7A324F476EC624E8740 f.txt");
    EXPECT_EQ(Hash(FTP_HASH_SHA1), 213);
    EXPECT_STREQ(digest, "2fb5e13419fc89246865e7a324f476ec624e8740");
    EXPECT_EQ(SentThenFence(), (Lines{"HASH f.txt", "NOOP"}));
}

TEST_F(FileHashTest, RefusalsOfHashFallBackToTheXCommand) {
    struct Case {
        const char* what;
        const char* opts;
        const char* hash;
        Lines sent;
    };
    const Case cases[] = {
        {"OPTS HASH refused",
         "501 Unknown algorithm",
         "",
         {"OPTS HASH SHA-256", "XSHA256 f.txt", "NOOP"}},
        {"HASH refused",
         "200 SHA-256",
         "502 Command not implemented",
         {"OPTS HASH SHA-256", "HASH f.txt", "XSHA256 f.txt", "NOOP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogInOffering(kHashServer);
        server.On("OPTS", c.opts);
        server.On("HASH", c.hash);
        server.On("XSHA256", "250-Computing SHA256 digest\r\n250 " + std::string(kSha256));
        EXPECT_EQ(Hash(FTP_HASH_SHA256), 250);
        EXPECT_STREQ(digest, kSha256);
        EXPECT_EQ(SentThenFence(), c.sent);
        FtpDisconnect(h);
        h = INVALID_CLIENT;
    }
}

TEST_F(FileHashTest, ARangeGoesThroughRangThenIsResetAndCheckedInTheReply) {
    LogInOffering(kHashServer);
    server.On("OPTS", "200 MD5");
    server.On("RANG", "350 Transferring byte range");
    server.On("HASH", "213 MD5 1-3 5360af35bde9ebd8f01f492dc059593c f.txt");
    EXPECT_EQ(Hash(FTP_HASH_MD5, 1, 3), 213);
    EXPECT_STREQ(digest, "5360af35bde9ebd8f01f492dc059593c");
    EXPECT_EQ(SentThenFence(),
              (Lines{"OPTS HASH MD5", "RANG 1 2", "HASH f.txt", "RANG 1 0", "NOOP"}));
}

TEST_F(FileHashTest, ARangeRefusedOrIgnoredIsAskedWithTheXCommand) {
    struct Case {
        const char* what;
        const char* rang;
        Lines sent;
    };
    const Case cases[] = {
        {"refused",
         "551 RANG: Transfer ranges not allowed in ASCII mode",
         {"OPTS HASH MD5", "RANG 1 2", "XMD5 f.txt 1 3", "NOOP"}},
        {"ignored: the whole file's digest comes back",
         "350 Ok",
         {"OPTS HASH MD5", "RANG 1 2", "HASH f.txt", "RANG 1 0", "XMD5 f.txt 1 3", "NOOP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogInOffering(kHashServer);
        server.On("OPTS", "200 MD5");
        server.On("RANG", c.rang);
        server.On("HASH", "213 MD5 0-7 7ac66c0f148de9519b8bd264312c4d64 f.txt");
        server.On("XMD5", "250 5360AF35BDE9EBD8F01F492DC059593C");
        EXPECT_EQ(Hash(FTP_HASH_MD5, 1, 3), 250);
        EXPECT_STREQ(digest, "5360af35bde9ebd8f01f492dc059593c");
        EXPECT_EQ(SentThenFence(), c.sent);
        FtpDisconnect(h);
        h = INVALID_CLIENT;
    }
}

TEST_F(FileHashTest, AnOpenRangeTakesItsEndFromSize) {
    LogInOffering(Features({"XCRC"}));
    server.On("SIZE", "213 7");
    server.On("XCRC", "250 2A6AA6");  // leading zeros left out by the server
    EXPECT_EQ(Hash(FTP_HASH_CRC32, 2), 250);
    EXPECT_STREQ(digest, "002a6aa6");
    EXPECT_EQ(SentThenFence(), (Lines{"SIZE f.txt", "XCRC f.txt 2 7", "NOOP"}));
}

TEST_F(FileHashTest, ANameWithBlanksIsQuotedForTheXCommand) {
    LogInOffering(Features({"XMD5"}));
    server.On("XMD5", "250 7AC66C0F148DE9519B8BD264312C4D64");
    EXPECT_EQ(FtpGetFileHashA(h, "a b.txt", FTP_HASH_MD5, 0, 0, digest, sizeof digest), 250);
    EXPECT_EQ(SentThenFence(), (Lines{"XMD5 \"a b.txt\"", "NOOP"}));
}

TEST_F(FileHashTest, RepliesInAWrongFormAreUnexpected) {
    struct Case {
        const char* verb;
        std::string reply;
    };
    const Case cases[] = {
        {"HASH", "213 SHA-512 0-7 " + std::string(kSha256) + " f.txt"},      // other algorithm
        {"HASH", "213 SHA-256 0-7 " + std::string(kSha256, 62) + " f.txt"},  // too short
        {"HASH", "213 SHA-256 0-7 " + std::string(63, 'a') + "g f.txt"},     // not hex
        {"HASH", "213 SHA-256 " + std::string(kSha256) + " f.txt"},          // no range
        {"HASH", "213 SHA-256 3-7 " + std::string(kSha256) + " f.txt"},      // not the whole file
        {"HASH", "200 SHA-256 0-7 " + std::string(kSha256) + " f.txt"},      // other code
        {"XSHA256", "250 OK"},
        {"XSHA256", "250 " + std::string(kSha256) + "00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        LogInOffering(c.verb == std::string("HASH") ? Features({"HASH SHA-256*"})
                                                    : Features({"XSHA256"}));
        server.On(c.verb, c.reply);
        EXPECT_EQ(Hash(FTP_HASH_SHA256), FTP_ERROR);
        EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_UNEXPECTED));
        EXPECT_STREQ(digest, "");
        FtpDisconnect(h);
        h = INVALID_CLIENT;
    }
}

TEST_F(FileHashTest, NoWayToTheDigestIsNotSupportedAndSendsNothing) {
    struct Case {
        const char* what;
        std::string features;
        DWORD algorithm;
        std::uint64_t start;
    };
    const Case cases[] = {
        {"no FEAT", "500 FEAT not understood", FTP_HASH_SHA256, 0},
        {"other algorithms only", Features({"HASH MD5*", "XCRC"}), FTP_HASH_SHA256, 0},
        {"a range without RANG or X", Features({"HASH SHA-256*"}), FTP_HASH_SHA256, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogInOffering(c.features);
        EXPECT_EQ(Hash(c.algorithm, c.start, c.start ? 5 : 0), FTP_ERROR);
        EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_NOTSUPPORTED));
        EXPECT_EQ(SentThenFence(), (Lines{"NOOP"}));
        FtpDisconnect(h);
        h = INVALID_CLIENT;
    }
}

TEST_F(FileHashTest, AMissingFileIsTheAnswerNotAReasonToTryOtherCommands) {
    LogInOffering(kHashServer);
    server.On("HASH", "550 f.txt: No such file or directory");
    EXPECT_EQ(Hash(FTP_HASH_SHA1), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_ACCESS));
    EXPECT_EQ(SentThenFence(), (Lines{"HASH f.txt", "NOOP"}));
}

TEST_F(FileHashTest, BadArgumentsAreRefusedBeforeAnythingIsSent) {
    LogInOffering(kHashServer);
    char small[64];
    EXPECT_EQ(FtpGetFileHashA(h, "f", FTP_HASH_SHA256, 0, 0, small, sizeof small), FTP_ERROR);
    EXPECT_EQ(FtpGetFileHashA(h, "f", 9, 0, 0, digest, sizeof digest), FTP_ERROR);
    EXPECT_EQ(FtpGetFileHashA(h, "f", FTP_HASH_MD5, 5, 5, digest, sizeof digest), FTP_ERROR);
    EXPECT_EQ(FtpGetFileHashA(h, "", FTP_HASH_MD5, 0, 0, digest, sizeof digest), FTP_ERROR);
    EXPECT_EQ(FtpGetFileHashA(h, "f\r\nDELE x", FTP_HASH_MD5, 0, 0, digest, sizeof digest),
              FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    EXPECT_EQ(SentThenFence(), (Lines{"NOOP"}));
}

TEST_F(FileHashTest, TheWideFormGivesTheSameDigest) {
    LogInOffering(Features({"XSHA256"}));
    server.On("XSHA256", "250 " + std::string(kSha256));
    WCHAR wide[65];
    EXPECT_EQ(FtpGetFileHashW(h, W(u"f.txt"), FTP_HASH_SHA256, 0, 0, wide, 65), 250);
    EXPECT_EQ(U16(wide), std::u16string(kSha256, kSha256 + 64));
}

TEST(DigestFeatures, TheHashLineGivesTheAlgorithmsAndTheMarkedOne) {
    DWORD marked = 99;
    EXPECT_EQ(
        HashFeatureAlgorithms("MDTM\nHASH CRC32;MD5;SHA-1*;SHA-256;SHA-512;\nSIZE\n", &marked),
        (1u << FTP_HASH_CRC32) | (1u << FTP_HASH_MD5) | (1u << FTP_HASH_SHA1) |
            (1u << FTP_HASH_SHA256) | (1u << FTP_HASH_SHA512));
    EXPECT_EQ(marked, static_cast<DWORD>(FTP_HASH_SHA1));
    EXPECT_EQ(HashFeatureAlgorithms("hash sha-256;whirlpool*\n", &marked), 1u << FTP_HASH_SHA256);
    EXPECT_EQ(marked, static_cast<DWORD>(FTP_HASH_NONE));
    EXPECT_EQ(HashFeatureAlgorithms("HASHES MD5\nXMD5\n", &marked), 0u);
}

}  // namespace
}  // namespace qnf::test
