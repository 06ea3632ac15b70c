// Replies as they arrive on a real connection: whole, split across writes,
// one byte at a time; codes mapped to errors; events raised once per reply.
#include <cstring>
#include <string>
#include <vector>

#include "frame/handles.h"
#include "net/channel.h"
#include "support/control_fixture.h"

namespace qnf::test {
namespace {

struct ReplyCase {
    const char* name;
    std::string raw;
    int result;   // what FtpCommand returns
    DWORD error;  // the last error after a failure, and the event's error value
    const char* text;
};

const ReplyCase kReplies[] = {
    {"success", "200 OK\r\n", 200, 0, "OK "},
    {"multi line", "211-a\r\n212-x\r\n200 x\r\n211 end\r\n", 211, 0, "a\n x\n200 x\n end "},
    {"550 maps to access", "550 No such file\r\n", -1, ERROR_FTP_ACCESS, "No such file "},
    {"120 is a failure", "120 Wait\r\n", -1, ERROR_FTP_NOTREADY, "Wait "},
    {"110 is a success", "110 MARK\r\n", 110, 0, "MARK "},
    {"551 is unexpected", "551 Odd\r\n", -1, ERROR_FTP_UNEXPECTED, "Odd "},
    {"600 is unexpected", "600 Odd\r\n", -1, ERROR_FTP_UNEXPECTED, "Odd "},
    {"421 not available", "421 Bye\r\n", -1, ERROR_FTP_NOTAVAIL, "Bye "},
};

std::vector<std::pair<UINT, DWORD>> g_events;
void Record(HCLIENT, UINT event, DWORD error, DWORD_PTR) {
    g_events.emplace_back(event, error);
}

class ReplyReader : public ControlTest, public ::testing::WithParamInterface<int> {};

// Parameter: 0 whole, 1 split in two with a pause, 2 one byte per write.
TEST_P(ReplyReader, CodesTextsAndEvents) {
    for (const auto& c : kReplies) {
        std::vector<std::string> parts;
        if (GetParam() == 0) parts = {c.raw};
        if (GetParam() == 1) parts = {c.raw.substr(0, 5), c.raw.substr(5)};
        if (GetParam() == 2)
            for (char ch : c.raw) parts.emplace_back(1, ch);
        server.Once("NOOP", [parts](FakeFtpConnection& conn, const std::string&) {
            for (const auto& p : parts) {
                conn.Send(p);
                conn.Pause(Millis(2));
            }
        });
    }
    HCLIENT h = Connect();
    ASSERT_NE(h, INVALID_CLIENT);
    FtpRegisterEvent(h, FTP_EVENT_COMMAND, Record, 0);
    for (const auto& c : kReplies) {
        g_events.clear();
        EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), c.result) << c.name;
        if (c.result < 0) {
            EXPECT_EQ(LastError(), c.error) << c.name;
        }
        char text[256];
        EXPECT_EQ(FtpGetResultStringA(h, text, sizeof text), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(text, c.text) << c.name;
        ASSERT_EQ(g_events.size(), 1u) << c.name;
        EXPECT_EQ(g_events[0].second, c.error) << c.name;
        // The code of a failure stays readable without reading anything.
        int code = FtpGetResultCode(h);
        EXPECT_EQ(code, std::stoi(c.raw.substr(0, 3))) << c.name;
    }
    EXPECT_EQ(FtpDisconnect(h), 0);
}

INSTANTIATE_TEST_SUITE_P(Delivery, ReplyReader, ::testing::Values(0, 1, 2));

TEST_F(ControlTest, BadHeaderIsAResyncAndLeavesTheText) {
    server.Once("NOOP", "200 first");
    server.Once("NOOP", "ABC nonsense");
    HCLIENT h = Connect();
    ASSERT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_RESYNC));
    char text[64];
    FtpGetResultStringA(h, text, sizeof text);
    EXPECT_STREQ(text, "first ");
    FtpDisconnect(h);
}

TEST_F(ControlTest, ReaderTakesNothingBeyondTheReply) {
    // Two replies in one segment: the second must still be in the control channel.
    server.Once("NOOP", [](FakeFtpConnection& conn, const std::string&) {
        conn.Send("200 one\r\n150 two\r\n");
    });
    HCLIENT h = Connect();
    ASSERT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    char rest[64] = {};
    // Read the leftover from the channel, as a data or TLS layer would.
    FtpClient* client = GetClientRecord(h);
    ASSERT_NE(client, nullptr);
    int n = ChannelReceive(*client, kControlChannel, rest, sizeof rest - 1);
    EXPECT_EQ(std::string(rest, n > 0 ? static_cast<size_t>(n) : 0), "150 two\r\n");
    FtpDisconnect(h);
}

TEST_F(ControlTest, ResetDropsStaleRepliesTheChannelHolds) {
    // The stray reply arrives with the answer to NOOP; the reset must not
    // take it for the answer to its own NOOP.
    server.Once("NOOP", [](FakeFtpConnection& conn, const std::string&) {
        conn.Send("200 one\r\n226 stray\r\n");
    });
    HCLIENT h = Connect();
    ASSERT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    EXPECT_EQ(FtpReset(h), 200);
    char text[64] = "";
    FtpGetResultStringA(h, text, sizeof text);
    EXPECT_STRNE(text, "stray");
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200) << "still in step";
    FtpDisconnect(h);
}

TEST_F(ControlTest, ClosedConnectionDuringAReply) {
    server.Once("NOOP", [](FakeFtpConnection& conn, const std::string&) {
        conn.Send("211-partial\r\n");
        conn.Close();
    });
    HCLIENT h = Connect();
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_CLOSED));
    EXPECT_EQ(FtpGetResultCode(h), 211) << "the code was kept as soon as it arrived";
    FtpDisconnect(h);
}

TEST_F(ControlTest, SilentServerTimesOut) {
    server.Greet(kDefaultGreeting).Expect("NOOP").SilenceForever();
    HCLIENT h = Connect(1);
    ASSERT_NE(h, INVALID_CLIENT);
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_TIMEOUT));
    EXPECT_EQ(FtpDisconnect(h), 0);
}

}  // namespace
}  // namespace qnf::test
