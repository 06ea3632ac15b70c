// Small writes leave at once on every connection: a command line after a TLS
// handshake must not wait for the server's delayed acknowledgement.

#include "frame/handles.h"
#include "support/stream_fixture.h"
#include "support/test_sockets.h"

namespace qnf::test {
namespace {

bool DelaysSmallWrites(int fd) {
    int on = GetTcpOption(fd, TcpOption::kNoDelay);
    EXPECT_NE(on, -1);
    return on == 0;
}

TEST_F(StreamTest, ControlAndDataConnectionsSendAtOnce) {
    server.On("RETR", Download{.chunks = {"abc"}, .pause = Millis(50)});
    for (bool passive : {true, false}) {
        HCLIENT h = Login(passive);
        EXPECT_FALSE(DelaysSmallWrites(static_cast<int>(FtpGetSocket(h))));
        ASSERT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), 150) << passive;
        EXPECT_FALSE(DelaysSmallWrites(static_cast<int>(GetClientRecord(h)->dataSocket)))
            << passive;
        EXPECT_EQ(ReadAll(h, 16), std::vector<std::string>{"abc"});
        EXPECT_EQ(FtpCloseFile(h), 226);
        FtpDisconnect(h);
    }
}

}  // namespace
}  // namespace qnf::test
