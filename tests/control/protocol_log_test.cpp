// The protocol log: every control line, in the order of the wire, against what the server saw.
#include <string>
#include <utility>
#include <vector>

#include "support/control_fixture.h"

namespace qnf::test {
namespace {

using Lines = std::vector<std::string>;

// "> " for a command, "< " for a reply line.
void Record(HCLIENT, UINT kind, LPCSTR line, DWORD_PTR param) {
    reinterpret_cast<Lines*>(param)->push_back((kind == FTP_PROTOCOL_COMMAND ? "> " : "< ") +
                                               std::string(line));
}

Lines CommandsOf(const Lines& log) {
    Lines commands;
    for (const std::string& line : log)
        if (line.rfind("> ", 0) == 0) commands.push_back(line.substr(2));
    return commands;
}

class ProtocolLog : public ControlTest {
  protected:
    void TearDown() override {
        FtpSetProtocolLog(INVALID_CLIENT, nullptr, 0);
        ControlTest::TearDown();
    }
    Lines log;
};

TEST_F(ProtocolLog, EveryLineInWireOrderWithSecretsMasked) {
    // A greeting of three lines, the last one arriving in pieces.
    server.Send("220-Welcome\r\n220-second line\r\n")
        .SendSplit({"220 re", "ady\r\n"}, Millis(20))
        .Expect("USER bob", "331 Password please.")
        .Expect("PASS", "332 Account please.")
        .Expect("ACCT", "230 Logged in.")
        .Expect("SYST", "215 UNIX Type: L8")
        .Expect("PWD", "257 \"/\"")
        .Expect("NOOP", "200-one\r\n200 two");
    ASSERT_EQ(FtpSetProtocolLog(INVALID_CLIENT, Record, reinterpret_cast<DWORD_PTR>(&log)), 0);
    HCLIENT h = Connect();
    ASSERT_NE(h, INVALID_CLIENT);
    ASSERT_NE(FtpLoginA(h, "bob", "s3cret", "acct-secret"), FTP_ERROR);
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    EXPECT_EQ(
        log, (Lines{"< 220-Welcome", "< 220-second line", "< 220 ready", "> USER bob",
                    "< 331 Password please.", "> PASS ****", "< 332 Account please.", "> ACCT ****",
                    "< 230 Logged in.", "> SYST", "< 215 UNIX Type: L8", "> PWD", "< 257 \"/\"",
                    "> NOOP", "< 200-one", "< 200 two", "> QUIT", "< 221 Goodbye."}));
    // The commands are those the server received, but for the masked secrets.
    Lines sent = server.Commands();
    ASSERT_EQ(sent.size(), CommandsOf(log).size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        bool secret = sent[i].rfind("PASS ", 0) == 0 || sent[i].rfind("ACCT ", 0) == 0;
        EXPECT_EQ(secret ? sent[i].substr(0, 4) + " ****" : sent[i], CommandsOf(log)[i]);
    }
    for (const std::string& line : log) {
        EXPECT_EQ(line.find("s3cret"), std::string::npos);
        EXPECT_EQ(line.find("acct-secret"), std::string::npos);
    }
}

TEST_F(ProtocolLog, PerClientStopAndLongLines) {
    const std::string longText(6000, 'x');
    server.On("STAT", "211 " + longText);
    HCLIENT h = Connect();
    ASSERT_NE(h, INVALID_CLIENT);
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);  // before the log: not in it
    ASSERT_EQ(FtpSetProtocolLog(h, Record, reinterpret_cast<DWORD_PTR>(&log)), 0);
    EXPECT_EQ(FtpCommandA(h, "STAT", nullptr), 211);
    ASSERT_EQ(FtpSetProtocolLog(h, nullptr, 0), 0);
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);  // after it: not either
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "> STAT");
    EXPECT_EQ(log[1], "< 211 " + longText.substr(0, 4091));  // cut at 4095 bytes
    FtpDisconnect(h);
    EXPECT_EQ(FtpSetProtocolLog(h, Record, 0), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
}

}  // namespace
}  // namespace qnf::test
