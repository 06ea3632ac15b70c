// AUTH answered with a positive reply that is not 234: the server did not agree to TLS.
#include "support/tls_fixture.h"

namespace qnf::test {
namespace {

TEST_F(TlsTest, AuthAnsweredWithoutTlsReportsTheReply) {
    server.On("AUTH", "200 Fine, but no TLS here.");
    FtpSetLastError(ERROR_FTP_NONE);
    EXPECT_EQ(Connect(kExplicit, 2), INVALID_CLIENT);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_SERVICE));
    // Nothing but AUTH went out: no plain-text fallback.
    ASSERT_TRUE(server.WaitForDisconnect());
    EXPECT_EQ(server.Commands(), std::vector<std::string>{"AUTH TLS-P"});
}

}  // namespace
}  // namespace qnf::test
