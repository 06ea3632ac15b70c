// In active mode the data connection must come from the server: a third party that
// connects to the announced port first gets neither the upload nor a say in the download.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "support/stream_fixture.h"
#include "support/test_sockets.h"

namespace qnf::test {
namespace {

// A connection from a second local address to the port a PORT or EPRT command announced.
class Intruder {
  public:
    ~Intruder() { CloseSocket(fd_); }
    // Returns whether the connection was made.
    bool Connect(Loopback family, const std::string& from, const char* to, int port) {
        fd_ = ConnectFrom(family, from, to, port);
        return fd_ != kNoSocket;
    }
    void Send(const std::string& bytes) {
        if (fd_ != kNoSocket) (void)SendSome(fd_, bytes.data(), bytes.size());
    }
    // Everything that arrives until the client closes the connection (or 2 s pass).
    std::string Received() {
        std::string got;
        char buffer[4096];
        SocketPoll p{fd_, kPollIn};
        while (fd_ != kNoSocket && PollSockets(&p, 1, 2000) == 1) {
            long n = ReceiveSome(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

  private:
    int fd_ = kNoSocket;
};

struct IntruderCase {
    const char* name;
    Loopback family;  // of the server and the intruder
    const char* to;   // where the intruder connects
};

void PrintTo(const IntruderCase& c, std::ostream* os) {
    *os << c.name;
}

// The announced port: "PORT h1,h2,h3,h4,p1,p2" or "EPRT |af|address|port|".
int AnnouncedPort(const std::string& line) {
    if (line.rfind("EPRT ", 0) == 0) {
        std::size_t end = line.find_last_of('|');
        std::size_t start = end == std::string::npos ? end : line.find_last_of('|', end - 1);
        return start == std::string::npos ? 0 : std::atoi(line.c_str() + start + 1);
    }
    int n[6] = {};
    std::sscanf(line.c_str(), "PORT %d,%d,%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]);
    return n[4] * 256 + n[5];
}

class ActiveDataPeer : public StreamTest, public ::testing::WithParamInterface<IntruderCase> {
  protected:
    ActiveDataPeer() : StreamTest(GetParam().family) {}

    void SetUp() override {
        StreamTest::SetUp();
        std::string why;
        from = SecondLoopbackAddress(GetParam().family, &why);
        if (from.empty()) GTEST_SKIP() << why;
    }

    // PORT or EPRT as usual, but first the intruder connects to the announced port and
    // writes.
    void PlantIntruder() {
        for (const char* verb : {"PORT", "EPRT"}) {
            server.Once(verb, [this, verb](FakeFtpConnection& c, const std::string& line) {
                connected =
                    intruder.Connect(GetParam().family, from, GetParam().to, AnnouncedPort(line));
                intruder.Send("INTRUDER");
                DefaultHandlers()[verb](c, line);
            });
        }
    }

    std::string from;
    Intruder intruder;
    bool connected = false;
};

TEST_P(ActiveDataPeer, DownloadComesFromTheServer) {
    server.On("RETR", Download{.chunks = {"from the server"}});
    PlantIntruder();
    HCLIENT h = Login(/*passive=*/false);
    ASSERT_EQ(FtpOpenFileA(h, "file", FTP_FILE_READ), 150) << LastError();
    std::string got;
    for (const auto& piece : ReadAll(h, 100)) got += piece;
    EXPECT_EQ(got, "from the server");
    EXPECT_EQ(FtpCloseFile(h), 226);
    FtpDisconnect(h);
}

TEST_P(ActiveDataPeer, UploadGoesToTheServer) {
    PlantIntruder();
    HCLIENT h = Login(/*passive=*/false);
    ASSERT_EQ(FtpOpenFileA(h, "file", FTP_FILE_WRITE), 150) << LastError();
    const std::string data(100000, 'u');
    EXPECT_EQ(FtpWrite(h, data.data(), static_cast<INT>(data.size())),
              static_cast<INT>(data.size()));
    EXPECT_EQ(FtpCloseFile(h), 226);
    EXPECT_TRUE(server.WaitForUploads(1));
    EXPECT_EQ(server.Uploads(), std::vector<std::string>{data});
    if (connected) {
        EXPECT_EQ(intruder.Received(), "");
    }
    FtpDisconnect(h);
}

INSTANTIATE_TEST_SUITE_P(
    Intruders, ActiveDataPeer,
    ::testing::Values(IntruderCase{"ToTheAnnouncedAddress", Loopback::kIpv4, "127.0.0.1"},
                      IntruderCase{"ToAnotherLocalAddress", Loopback::kIpv4, "127.0.0.3"},
                      IntruderCase{"Ipv6ToTheAnnouncedAddress", Loopback::kIpv6, "::1"},
                      IntruderCase{"Ipv6ToAnotherLocalAddress", Loopback::kIpv6, "::2"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qnf::test
