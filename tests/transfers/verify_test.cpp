// Verified whole-file transfers against the fake server: a flipped byte is caught wherever it
// lies, a server without a digest gives "not verified", and nothing is asked when it is off.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/digest_hex.h"
#include "support/portable.h"
#include "support/stream_fixture.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

std::string Pattern(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 31 + i / 97) & 0xFF);
    return data;
}

// Large enough that the server is asked for its digest on a second session while the bytes
// come.
constexpr std::size_t kLarge = 64 << 20;

std::vector<std::string> WithVerb(const std::vector<std::string>& lines, const char* verb) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(verb, 0) == 0) found.push_back(line);
    return found;
}

// Whether `done` came true within a few seconds.
template <typename F>
bool WaitUntil(F done) {
    for (int i = 0; i < 5000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

const char* kDigestFeatures = "211-Features:\r\n HASH SHA-256*;MD5\r\n SIZE\r\n211 End\r\n";

class VerifyTest : public StreamTest {
  protected:
    void SetUp() override {
        StreamTest::SetUp();
        dir = MakeTempDirectory("qnf-verify");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        if (h != INVALID_CLIENT) FtpDisconnect(h);
        fs::remove_all(dir);
        StreamTest::TearDown();
    }

    void LogInVerifying(const std::string& features, DWORD algorithm = FTP_HASH_AUTO) {
        server.On("FEAT", features);
        h = Login();
        ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
        ASSERT_EQ(FtpSetTransferVerification(h, algorithm), 0);
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    std::vector<std::string> Sent(const char* verb) const {
        std::vector<std::string> lines;
        for (const std::string& line : server.Commands())
            if (line.rfind(verb, 0) == 0) lines.push_back(line);
        return lines;
    }

    HCLIENT h = INVALID_CLIENT;
    std::string dir;
};

TEST_F(VerifyTest, AFlippedByteWithTheTrueDigestIsCaughtWhereverItLies) {
    const std::string truth = Pattern(100000);
    for (std::size_t at : {std::size_t{0}, std::size_t{4095}, std::size_t{4096}, std::size_t{65537},
                           truth.size() - 1}) {
        SCOPED_TRACE(at);
        std::string damaged = truth;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
        server.On("SIZE", "213 100000");
        server.On("RETR", Download{.chunks = {damaged.substr(0, 50000), damaged.substr(50000)}});
        server.On("HASH", "213 SHA-256 0-100000 " + Sha256(truth) + " f.bin");
        LogInVerifying(kDigestFeatures);
        EXPECT_EQ(FtpGetFileA(h, Path("f.bin").c_str(), "f.bin", 0), FTP_ERROR);
        EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_DIGEST_MISMATCH));
        EXPECT_EQ(FtpGetTransferVerification(h), FTP_VERIFY_MISMATCH);
        EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200) << "the control connection is in step";
        FtpDisconnect(h);
        h = INVALID_CLIENT;
    }
}

TEST_F(VerifyTest, TheSameBytesAreVerifiedBothWays) {
    const std::string truth = Pattern(70000);
    server.On("RETR", Download{.chunks = {truth}});
    server.On("STOR", Upload{});
    server.On("HASH", "213 SHA-256 0-70000 " + Sha256(truth) + " f.bin");
    LogInVerifying(kDigestFeatures);
    ASSERT_EQ(FtpGetFileA(h, Path("f.bin").c_str(), "f.bin", 0), 0) << FtpGetLastError();
    EXPECT_EQ(FtpGetTransferVerification(h), FTP_VERIFY_MATCHED);
    ASSERT_EQ(FtpPutFileA(h, Path("f.bin").c_str(), "f.bin", 0), 0) << FtpGetLastError();
    EXPECT_EQ(FtpGetTransferVerification(h), FTP_VERIFY_MATCHED);
    EXPECT_EQ(Sent("HASH"), (std::vector<std::string>{"HASH f.bin", "HASH f.bin"}));
}

TEST_F(VerifyTest, AnUploadTheServerStoredOtherwiseFails) {
    std::ofstream(Path("up.bin"), std::ios::binary) << Pattern(5000);
    server.On("STOR", Upload{});
    server.On("HASH", "213 SHA-256 0-5000 " + Sha256(Pattern(4999)) + " up.bin");
    LogInVerifying(kDigestFeatures, FTP_HASH_SHA256);
    EXPECT_EQ(FtpPutFileA(h, Path("up.bin").c_str(), "up.bin", 0), FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_DIGEST_MISMATCH));
    EXPECT_EQ(FtpGetTransferVerification(h), FTP_VERIFY_MISMATCH);
}

TEST_F(VerifyTest, WithoutAServerDigestTheTransferSucceedsNotVerified) {
    struct Case {
        const char* what;
        std::string features;
        DWORD algorithm;
        const char* hash;
    };
    const Case cases[] = {
        {"no digest at all", "211-Features:\r\n SIZE\r\n211 End\r\n", FTP_HASH_AUTO, ""},
        {"not the one asked", kDigestFeatures, FTP_HASH_SHA512, ""},
        {"the digest refused", kDigestFeatures, FTP_HASH_SHA256, "550 Not allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.On("RETR", Download{.chunks = {"abc"}});
        server.On("HASH", c.hash);
        LogInVerifying(c.features, c.algorithm);
        EXPECT_EQ(FtpGetFileA(h, Path("f").c_str(), "f", 0), 0) << FtpGetLastError();
        EXPECT_EQ(FtpGetTransferVerification(h), FTP_VERIFY_UNAVAILABLE);
        FtpDisconnect(h);
        h = INVALID_CLIENT;
    }
}

TEST_F(VerifyTest, NothingIsAskedWhenOffOrForPartOfAFile) {
    server.On("FEAT", kDigestFeatures);
    server.On("RETR", Download{.chunks = {"abcdef"}});
    h = Login();
    ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
    ASSERT_EQ(FtpGetFileA(h, Path("f").c_str(), "f", 0), 0);
    EXPECT_EQ(FtpGetTransferVerification(h), FTP_VERIFY_NONE) << "off";
    ASSERT_EQ(FtpSetTransferVerification(h, FTP_HASH_SHA256), 0);
    ASSERT_EQ(FtpGetFileA(h, Path("f").c_str(), "f", 1), 0);
    EXPECT_EQ(FtpGetTransferVerification(h), FTP_VERIFY_NONE) << "append";
    ASSERT_EQ(FtpRestart(h, 2), 0);
    ASSERT_EQ(FtpGetFileA(h, Path("f").c_str(), "f", 0), 0);
    EXPECT_EQ(FtpGetTransferVerification(h), FTP_VERIFY_NONE) << "restart";
    EXPECT_TRUE(Sent("HASH").empty());
    EXPECT_EQ(FtpSetTransferVerification(h, FTP_HASH_CRC32), FTP_ERROR);
    EXPECT_EQ(FtpSetTransferVerification(h, 77), FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
}

TEST_F(VerifyTest, ALargeFileIsDigestedByTheServerOnAnotherSessionWhileItsBytesCome) {
    const std::string truth = Pattern(kLarge);
    std::string damaged = truth;
    damaged[kLarge / 2 + 12345] = static_cast<char>(damaged[kLarge / 2 + 12345] ^ 0x40);
    for (const std::string* data : {&truth, static_cast<const std::string*>(&damaged)}) {
        const bool good = data == &truth;
        SCOPED_TRACE(good ? "the true bytes" : "a flipped byte");
        const int own = server.Connections();
        std::atomic<bool> askedFirst{false};
        Handler send = ToHandler(Download{.chunks = {*data}});
        server.On("SIZE", "213 " + std::to_string(kLarge));
        server.On("RETR", [&, send](FakeFtpConnection& connection, const std::string& line) {
            // The bytes wait for the digest to be asked on the other session.
            askedFirst =
                WaitUntil([&] { return !WithVerb(server.Commands(own + 1), "HASH").empty(); });
            send(connection, line);
        });
        server.On("HASH", "213 SHA-256 0-" + std::to_string(kLarge) + " " + Sha256(truth) + " big");
        LogInVerifying(kDigestFeatures);
        EXPECT_EQ(FtpGetFileA(h, Path("big").c_str(), "big", 0), good ? 0 : FTP_ERROR);
        EXPECT_EQ(FtpGetTransferVerification(h), good ? FTP_VERIFY_MATCHED : FTP_VERIFY_MISMATCH);
        EXPECT_TRUE(askedFirst);
        EXPECT_TRUE(WithVerb(server.Commands(own), "HASH").empty());
        FtpDisconnect(h);
        h = INVALID_CLIENT;
    }
}

// A server with range digests is asked for four ranges at once, each on a session of its own,
// while the bytes come. When the ranges disagree, the whole file's digests decide: the
// server's, and the local file's read back (a server may ignore the range it is asked).
TEST_F(VerifyTest, ALargeFileIsCheckedInRangesOnFourSessionsAtOnce) {
    const std::string truth = Pattern(kLarge);
    std::string damaged = truth;
    damaged[kLarge - 3] = static_cast<char>(damaged[kLarge - 3] ^ 0x02);
    struct Case {
        const char* what;
        const std::string* data;
        bool ignoresRanges;
        int outcome;
        const char* features;
    };
    const char* xOnly = "211-Features:\r\n SIZE\r\n XSHA256\r\n211 End\r\n";
    // A HASH whose RANG the server ignores would read the whole file on each session: the
    // ranges go by the X command.
    const char* both =
        "211-Features:\r\n SIZE\r\n HASH SHA-256*\r\n RANG STREAM\r\n XSHA256\r\n211 End\r\n";
    const Case cases[] = {
        {"the true bytes", &truth, false, FTP_VERIFY_MATCHED, xOnly},
        {"a flipped byte", &damaged, false, FTP_VERIFY_MISMATCH, xOnly},
        {"a server that ignores ranges", &truth, true, FTP_VERIFY_MATCHED, xOnly},
        {"HASH and RANG listed too", &truth, false, FTP_VERIFY_MATCHED, both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int own = server.Connections();
        auto ranged = [&] {
            int sessions = 0;
            for (int i = own + 1; i < server.Connections(); ++i)
                for (const std::string& line : WithVerb(server.Commands(i), "XSHA256 big "))
                    sessions += line.size() > 12 ? 1 : 0;
            return sessions;
        };
        std::atomic<bool> askedFirst{false};
        Handler send = ToHandler(Download{.chunks = {*c.data}});
        server.On("SIZE", "213 " + std::to_string(kLarge));
        server.On("RETR", [&, send](FakeFtpConnection& connection, const std::string& line) {
            askedFirst = WaitUntil([&] { return ranged() == 4; });
            send(connection, line);
        });
        server.On("XSHA256", [&](FakeFtpConnection& connection, const std::string& line) {
            unsigned long long start = 0, end = kLarge;
            if (!c.ignoresRanges) std::sscanf(line.c_str(), "XSHA256 big %llu %llu", &start, &end);
            connection.Reply("250 " + Sha256(truth.substr(start, end - start)));
        });
        LogInVerifying(c.features, FTP_HASH_SHA256);
        EXPECT_EQ(FtpGetFileA(h, Path("big").c_str(), "big", 0),
                  c.outcome == FTP_VERIFY_MATCHED ? 0 : FTP_ERROR);
        EXPECT_EQ(FtpGetTransferVerification(h), c.outcome);
        EXPECT_TRUE(askedFirst) << "four ranges asked at once, before the data";
        EXPECT_TRUE(Sent("RANG").empty());
        FtpDisconnect(h);
        h = INVALID_CLIENT;
        // The sessions' handlers read this case's bytes: none may outlive it.
        for (int i = own; i < server.Connections(); ++i) EXPECT_TRUE(server.WaitForDisconnect(i));
    }
}

// A file of more ranges than sessions: each session asks for the next range left once its
// last is answered, every range is asked exactly once, and each range's local digest is of
// its own bytes (a flipped byte in the last range, which a session takes second, is caught).
TEST_F(VerifyTest, MoreRangesThanSessionsAreEachAskedOnceAndCompared) {
    const std::size_t size = 160 << 20;
    // The server's threads may still hold the handler after the test's end: it keeps the file.
    const auto truth = std::make_shared<const std::string>(Pattern(size));
    std::string damaged = *truth;
    damaged[size - 5] = static_cast<char>(damaged[size - 5] ^ 0x10);
    const char* xOnly = "211-Features:\r\n SIZE\r\n XSHA256\r\n211 End\r\n";
    for (const std::string* data : {truth.get(), static_cast<const std::string*>(&damaged)}) {
        const bool good = data == truth.get();
        SCOPED_TRACE(good ? "the true bytes" : "a flipped byte in the last range");
        const int own = server.Connections();
        server.On("SIZE", "213 " + std::to_string(size));
        server.On("RETR", Download{.chunks = {*data}});
        server.On("XSHA256", [truth](FakeFtpConnection& connection, const std::string& line) {
            unsigned long long start = 0, end = truth->size();
            std::sscanf(line.c_str(), "XSHA256 big %llu %llu", &start, &end);
            connection.Reply("250 " + Sha256(truth->substr(start, end - start)));
        });
        LogInVerifying(xOnly, FTP_HASH_SHA256);
        EXPECT_EQ(FtpGetFileA(h, Path("big").c_str(), "big", 0), good ? 0 : FTP_ERROR);
        EXPECT_EQ(FtpGetTransferVerification(h), good ? FTP_VERIFY_MATCHED : FTP_VERIFY_MISMATCH);
        // The ranges asked tile the file, each once, and outnumber the sessions.
        std::vector<std::pair<unsigned long long, unsigned long long>> asked;
        for (int i = own + 1; i < server.Connections(); ++i)
            for (const std::string& line : WithVerb(server.Commands(i), "XSHA256 big ")) {
                unsigned long long start = 0, end = 0;
                EXPECT_EQ(std::sscanf(line.c_str(), "XSHA256 big %llu %llu", &start, &end), 2);
                asked.emplace_back(start, end);
            }
        std::sort(asked.begin(), asked.end());
        EXPECT_GT(asked.size(), 4u);
        unsigned long long at = 0;
        for (const auto& [start, end] : asked) {
            EXPECT_EQ(start, at);
            at = end;
        }
        EXPECT_EQ(at, size);
        FtpDisconnect(h);
        h = INVALID_CLIENT;
    }
}

TEST_F(VerifyTest, WhenASecondSessionIsRefusedTheOwnOneAsksAfterTheTransfer) {
    server.NextConnection().Greet("421 Too many connections from this IP").Close();
    const std::string truth = Pattern(kLarge);
    server.On("SIZE", "213 " + std::to_string(kLarge));
    server.On("RETR", Download{.chunks = {truth}});
    server.On("HASH", "213 SHA-256 0-" + std::to_string(kLarge) + " " + Sha256(truth) + " big");
    LogInVerifying(kDigestFeatures);
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(FtpGetFileA(h, Path("big").c_str(), "big", 0), 0) << FtpGetLastError();
        EXPECT_EQ(FtpGetTransferVerification(h), FTP_VERIFY_MATCHED);
    }
    EXPECT_EQ(WithVerb(server.Commands(0), "HASH").size(), 2u);
    EXPECT_EQ(server.Connections(), 2) << "the refusal is remembered";
}

// Eight files over three sessions, one of them damaged on the way: whichever session copies
// it, its digest is checked there and the call fails; without the damage every file is
// verified, on every session that copied one.
TEST_F(VerifyTest, EveryFileOfAPooledCopyIsVerifiedWhicheverSessionCopiesIt) {
    std::string listing;
    for (int i = 1; i <= 8; ++i)
        listing += "-rw-r--r--    1 1000     1000           12 Jan 02  2019 f" + std::to_string(i) +
                   "\r\n";
    for (const char* damaged : {"f5", ""}) {
        SCOPED_TRACE(*damaged ? "f5 damaged" : "none damaged");
        server.On("SIZE", "550 No SIZE here");
        server.On("STAT", "502 No STAT");
        server.On("LIST", Download{.chunks = {listing}});
        server.On("RETR", [damaged](FakeFtpConnection& conn, const std::string& line) {
            std::string name = line.substr(5);
            conn.Reply("150 Opening BINARY mode data connection.");
            conn.OpenData();
            conn.Pause(Millis(20));  // so that the sessions overlap
            conn.SendData((name == damaged ? "dat4 of " : "data of ") + name);
            conn.CloseData();
            conn.Reply("226 Transfer complete.");
        });
        server.On("HASH", [](FakeFtpConnection& conn, const std::string& line) {
            std::string name = line.substr(5);
            conn.Reply("213 SHA-256 0-" + std::to_string(8 + name.size()) + " " +
                       Sha256("data of " + name) + " " + name);
        });
        const int first = server.Connections();
        LogInVerifying(kDigestFeatures);
        ASSERT_EQ(FtpSetTransferConnections(h, 3), 0);
        if (*damaged) {
            EXPECT_EQ(FtpGetMultipleFilesA(h, dir.c_str(), "/pub", nullptr), FTP_ERROR);
            EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_DIGEST_MISMATCH));
            EXPECT_EQ(FtpGetTransferVerification(h), FTP_VERIFY_MISMATCH);
        } else {
            ASSERT_EQ(FtpGetMultipleFilesA(h, dir.c_str(), "/pub", nullptr), 0)
                << FtpGetLastError();
            EXPECT_EQ(FtpGetTransferVerification(h), FTP_VERIFY_MATCHED);
            int hashing = 0;
            std::size_t hashes = 0;
            for (int i = first; i < server.Connections(); ++i) {
                std::size_t n = WithVerb(server.Commands(i), "HASH").size();
                hashes += n;
                hashing += n > 0 ? 1 : 0;
            }
            EXPECT_EQ(hashes, 8u);
            EXPECT_GE(hashing, 2) << "the extra sessions asked for their files' digests";
        }
        FtpDisconnect(h);
        h = INVALID_CLIENT;
    }
}

}  // namespace
}  // namespace qnf::test
