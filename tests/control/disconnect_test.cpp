// Ending a client after its control connection fell out of step: the QUIT goes out on the
// same connection, or nothing does, but a disconnect never rebuilds the connection first.
#include <string>

#include "support/stream_fixture.h"

namespace qnf::test {
namespace {

class Goodbye : public OverEachChannel<StreamTest> {
  protected:
    // A logged-in client whose SITE command timed out; the server sends its reply late and
    // then runs `after`. NOOP would be refused, so that a reset would go on to a rebuild.
    HCLIENT TimedOut(Step after = {}) {
        server.On("NOOP", "500 Not now.");
        server.Once("SITE", [after](FakeFtpConnection& c, const std::string&) {
            c.Pause(Millis(1500));
            c.Reply("200 Late.");
            if (after) after(c);
        });
        HCLIENT h = Connect(1);
        EXPECT_NE(h, INVALID_CLIENT) << LastError();
        EXPECT_EQ(FtpLoginA(h, "bob", "secret", nullptr), 230);
        EXPECT_EQ(FtpCommandA(h, "SITE", "slow"), FTP_ERROR);
        EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_TIMEOUT));
        return h;
    }

    // What the client sent after the timed-out command, on the first connection.
    Lines AfterTheTimedOutCommand() const {
        Lines all = server.Commands(0);
        Lines tail;
        bool past = false;
        for (const std::string& line : all) {
            if (past) tail.push_back(line);
            if (line == "SITE slow") past = true;
        }
        return tail;
    }
};

TEST_P(Goodbye, DisconnectSendsQuitOnTheSameConnection) {
    HCLIENT h = TimedOut();
    EXPECT_EQ(FtpDisconnect(h), 0);
    ASSERT_TRUE(server.WaitForDisconnect(0));
    EXPECT_EQ(AfterTheTimedOutCommand(), Lines{"QUIT"});
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(FtpGetSocket(h), -1);
}

TEST_P(Goodbye, DisconnectJustClosesABrokenConnection) {
    HCLIENT h = TimedOut([](FakeFtpConnection& c) { c.Reset(); });
    ASSERT_TRUE(server.WaitForDisconnect(0));
    EXPECT_EQ(FtpDisconnect(h), 0);
    EXPECT_EQ(AfterTheTimedOutCommand(), Lines{});
    EXPECT_EQ(server.Connections(), 1);
}

TEST_P(Goodbye, TheLastUninitializeRebuildsNothing) {
    TimedOut();
    FtpUninitialize();
    ASSERT_TRUE(server.WaitForDisconnect(0));
    EXPECT_EQ(AfterTheTimedOutCommand(), Lines{}) << "released without QUIT";
    EXPECT_EQ(server.Connections(), 1);
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));  // for the fixture's own uninitialise
}

QNF_OVER_EACH_CHANNEL(Goodbye);

}  // namespace
}  // namespace qnf::test
