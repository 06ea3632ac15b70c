// NOOPs on the control connection during a transfer: none unless asked for, sent while the
// server holds the data back, and their replies read whichever way the server orders them
// around the transfer's final reply, so that the connection stays in step.
#include <algorithm>

#include "support/stream_fixture.h"

namespace qnf::test {
namespace {

int CountNoops(const Lines& lines) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), std::string("NOOP")));
}

// Where the server puts its answers to the NOOPs it got during the download.
enum class NoopAnswers { kAtOnce, kAfterTheTransfer, kOneBeforeOneAfter };

// A download the server holds back until two NOOPs have come on the control connection.
Response HeldDownload(NoopAnswers answers) {
    return [answers](FakeFtpConnection& connection, const std::string&) {
        connection.Reply("150 Here it comes, later.");
        if (!connection.OpenData()) return;
        int seen = 0;
        while (seen < 2) {
            std::optional<std::string> line = connection.ReadLine(Millis(20000));
            if (!line) return;
            if (*line != "NOOP") continue;
            ++seen;
            if (answers == NoopAnswers::kAtOnce ||
                (answers == NoopAnswers::kOneBeforeOneAfter && seen == 1))
                connection.Reply("200 NOOP ok.");
        }
        connection.SendData("held bytes");
        connection.CloseData();
        connection.Reply("226 Transfer complete.");
        if (answers == NoopAnswers::kAfterTheTransfer) connection.Reply("200 NOOP ok.");
        if (answers != NoopAnswers::kAtOnce) connection.Reply("200 NOOP ok.");
    };
}

class KeepAliveTest : public StreamTest {};

TEST_F(KeepAliveTest, RepliesAreReadInWhateverOrderTheyCome) {
    for (NoopAnswers answers :
         {NoopAnswers::kAtOnce, NoopAnswers::kAfterTheTransfer, NoopAnswers::kOneBeforeOneAfter}) {
        SCOPED_TRACE(static_cast<int>(answers));
        server.Once("RETR", HeldDownload(answers));
        HCLIENT h = Login();
        ASSERT_EQ(FtpSetKeepAliveInterval(h, 1), 0);
        ASSERT_EQ(FtpOpenFileA(h, "slow.bin", FTP_FILE_READ), 150);
        std::string all;
        for (const std::string& piece : ReadAll(h, 64)) all += piece;
        EXPECT_EQ(all, "held bytes");
        EXPECT_EQ(FtpCloseFile(h), 226);
        char text[64] = "";
        FtpGetResultStringA(h, text, sizeof text);
        EXPECT_STREQ(text, "Transfer complete. ");
        // In step: the next command gets its own reply, not a NOOP's.
        EXPECT_EQ(FtpCommandA(h, "SYST", nullptr), 215);
        FtpDisconnect(h);
        ASSERT_TRUE(server.WaitForDisconnect(server.Connections() - 1));
        EXPECT_EQ(CountNoops(server.Commands(server.Connections() - 1)), 2);
        server.NextConnection();
    }
}

TEST_F(KeepAliveTest, ANoopIsSentOnlyWhenAsked) {
    server.On("RETR", ::qnf::test::Download{.chunks = {"a", "b"}, .pause = Millis(300)});
    HCLIENT h = Login();
    EXPECT_EQ(FtpGetFileA(h, "/dev/null", "f", 0), 0) << LastError();
    ASSERT_EQ(FtpSetKeepAliveInterval(h, 60), 0);  // longer than the transfer
    EXPECT_EQ(FtpGetFileA(h, "/dev/null", "f", 0), 0) << LastError();
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    EXPECT_EQ(CountNoops(server.Commands()), 0);
}

}  // namespace
}  // namespace qnf::test
