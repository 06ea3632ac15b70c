// A reply that does not end is cut off: after a million lines, or after ten time-outs
// however slowly it trickles in. The call fails with ERROR_FTP_TIMEOUT, and the next command
// first brings the connection back into step; so it does after a reply that came too late.
#include <chrono>
#include <string>

#include "support/control_fixture.h"
#include "support/tls_fixture.h"

namespace qnf::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMostLines = 1000000;

// A multi-line reply of `lines` lines in all (the first and last included), in one write.
std::string LongReply(std::size_t lines) {
    std::string reply = "211-Status follows:\r\n";
    reply.reserve(lines * 4 + 32);
    for (std::size_t i = 2; i < lines; ++i) reply += " x\r\n";
    return reply + "211 End of status\r\n";
}

// Continuation lines, one every 100 ms, until the client goes or `limit` has passed.
Response Trickle(Millis limit) {
    return [limit](FakeFtpConnection& c, const std::string&) {
        auto end = Clock::now() + limit;
        while (Clock::now() < end && c.Send("123-still coming\r\n") && c.Pause(Millis(100))) {
        }
        c.Reply("123 done");
    };
}

class ReplyBounds : public ControlTest {};

TEST_F(ReplyBounds, AHugeHonestReplyIsReadWhole) {
    server.Once("STAT", LongReply(kMostLines));
    HCLIENT h = Connect();
    ASSERT_NE(h, INVALID_CLIENT);
    EXPECT_EQ(FtpCommandA(h, "STAT", nullptr), 211) << LastError();
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    FtpDisconnect(h);
}

TEST_F(ReplyBounds, TooManyLinesFailAndTheNextCommandIsInStep) {
    server.Once("STAT", LongReply(kMostLines + 1));
    HCLIENT h = Connect();
    ASSERT_NE(h, INVALID_CLIENT);
    EXPECT_EQ(FtpCommandA(h, "STAT", nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_TIMEOUT));
    // The rest of the long reply is not taken for the answer to what follows.
    server.Once("HELP", "214 Help text");
    EXPECT_EQ(FtpCommandA(h, "HELP", nullptr), 214) << LastError();
    char text[64];
    EXPECT_GT(FtpGetResultStringA(h, text, sizeof text), 0);
    EXPECT_STREQ(text, "Help text ");
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    FtpDisconnect(h);
}

// With a time-out of 1 s the trickle passes every single wait, but not ten seconds in all.
// The connection stays out of step (the trickle goes on), so it is rebuilt.
TEST_F(ReplyBounds, ATrickleIsCutOffAndTheConnectionRebuilt) {
    server.Once("NOOP", Trickle(Millis(30000)));
    HCLIENT h = Connect(1);
    ASSERT_NE(h, INVALID_CLIENT);
    ASSERT_EQ(FtpLoginA(h, "bob", "secret", nullptr), 230);
    auto start = Clock::now();
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_TIMEOUT));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20)) << "cut off near ten time-outs";
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200) << LastError();
    EXPECT_EQ(server.Connections(), 2);
    FtpDisconnect(h);
}

// A reply that misses the time-out arrives while the next command waits for its own: that
// command brings the connection back in step first and gets its own reply.
TEST_F(ReplyBounds, AReplyAfterTheTimeOutIsNotTakenForTheNextCommands) {
    server.Once("MKD", [](FakeFtpConnection& c, const std::string&) {
        c.Pause(Millis(1500));
        c.Reply("257 \"made\" created");
    });
    HCLIENT h = Connect(1);
    ASSERT_NE(h, INVALID_CLIENT);
    ASSERT_EQ(FtpLoginA(h, "bob", "secret", nullptr), 230);
    EXPECT_EQ(FtpCommandA(h, "MKD", "made"), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_TIMEOUT));
    server.Once("HELP", "214 Help text");
    EXPECT_EQ(FtpCommandA(h, "HELP", nullptr), 214) << LastError();
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    EXPECT_EQ(server.Connections(), 1) << "the late reply was drained, nothing rebuilt";
    FtpDisconnect(h);
}

class TlsReplyBounds : public TlsTest {};

TEST_F(TlsReplyBounds, TooManyLinesFailThroughTlsToo) {
    FakeTls tls;
    ServeExplicit(tls);
    server.Once("STAT", LongReply(kMostLines + 1));
    HCLIENT h = ConnectAndLogin();
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    EXPECT_EQ(FtpCommandA(h, "STAT", nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_TIMEOUT));
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200) << LastError();
    FtpDisconnect(h);
}

}  // namespace
}  // namespace qnf::test
