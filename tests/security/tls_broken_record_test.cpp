// A record that cannot be decrypted, arriving right behind a whole reply.
#include <string>

#include "support/tls_fixture.h"

namespace qnf::test {
namespace {

// The reply was decrypted before the broken record: it answers its own command, and the
// failure (the connection is of no use after it) belongs to the next one. Reported the other way
// round, the next command would take this reply for its own.
TEST_F(TlsTest, ReplyBeforeABrokenRecordAnswersItsOwnCommand) {
    FakeTls tls;
    ServeExplicit(tls);
    server.Once("NOOP", [](FakeFtpConnection& c, const std::string&) {
        TlsStream* t = ControlTls(c);
        std::string broken = std::string("\x17\x03\x03\x00\x20", 5) + std::string(32, 'A');
        t->WriteRaw(t->Seal("200 NOOP ok.\r\n") + broken);
    });
    server.Once("HELP", [](FakeFtpConnection&, const std::string&) {});  // no answer
    HCLIENT h = ConnectAndLogin(kExplicit, 2);
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200) << LastError();
    EXPECT_EQ(FtpCommandA(h, "HELP", nullptr), FTP_ERROR);
    EXPECT_NE(LastError(), static_cast<DWORD>(ERROR_FTP_NONE));
    FtpDisconnect(h);
}

}  // namespace
}  // namespace qnf::test
