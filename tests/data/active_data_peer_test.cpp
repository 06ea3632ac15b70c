// In active mode the data connection must come from the server: a third party that
// connects to the announced port first gets neither the upload nor a say in the download.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "support/stream_fixture.h"

namespace qnf::test {
namespace {

// A connection from 127.0.0.2 to the port a PORT command announced.
class Intruder {
  public:
    ~Intruder() {
        if (fd_ >= 0) close(fd_);
    }
    // Returns whether the connection was made.
    bool Connect(const char* to, int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) return false;
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, to, &target.sin_addr);
        return connect(fd_, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
    }
    void Send(const std::string& bytes) {
        if (fd_ >= 0) (void)send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // Everything that arrives until the client closes the connection (or 2 s pass).
    std::string Received() {
        std::string got;
        char buffer[4096];
        pollfd p{fd_, POLLIN, 0};
        while (fd_ >= 0 && poll(&p, 1, 2000) == 1) {
            ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

  private:
    int fd_ = -1;
};

struct IntruderCase {
    const char* name;
    const char* to;  // where the intruder connects
};

void PrintTo(const IntruderCase& c, std::ostream* os) {
    *os << c.name;
}

class ActiveDataPeer : public StreamTest, public ::testing::WithParamInterface<IntruderCase> {
  protected:
    // PORT as usual, but first the intruder connects to the announced port and writes.
    void PlantIntruder() {
        server.Once("PORT", [this](FakeFtpConnection& c, const std::string& line) {
            int n[6] = {};
            std::sscanf(line.c_str(), "PORT %d,%d,%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3], &n[4],
                        &n[5]);
            connected = intruder.Connect(GetParam().to, n[4] * 256 + n[5]);
            intruder.Send("INTRUDER");
            DefaultHandlers()["PORT"](c, line);
        });
    }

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

INSTANTIATE_TEST_SUITE_P(Intruders, ActiveDataPeer,
                         ::testing::Values(IntruderCase{"ToTheAnnouncedAddress", "127.0.0.1"},
                                           IntruderCase{"ToAnotherLocalAddress", "127.0.0.3"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qnf::test
