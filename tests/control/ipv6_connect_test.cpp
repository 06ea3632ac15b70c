// Connecting over IPv6, and trying a server's addresses in turn.
#include <atomic>
#include <string>
#include <thread>

#include "control/connect_steps.h"
#include "frame/handles.h"
#include "support/control_fixture.h"
#include "support/fake_ftp_stream.h"
#include "support/test_sockets.h"

namespace qnf::test {
namespace {

// Greets one client on [::1] and answers its QUIT.
class Ipv6Greeter {
  public:
    Ipv6Greeter() {
        fd_ = ListenOnLoopback(1, &port_, Loopback::kIpv6);
        EXPECT_NE(fd_, kNoSocket) << "no listener on [::1]";
        thread_ = std::thread([this] { Serve(); });
    }
    ~Ipv6Greeter() {
        stop_.Wake();
        thread_.join();
        CloseSocket(fd_);
    }
    int port() const { return port_; }
    bool quitSeen() const { return quit_; }

  private:
    void Serve() {
        if (fd_ == kNoSocket || WaitForReadable(fd_, stop_.fd(), Millis(-1)) != WaitResult::kReady)
            return;
        int c = AcceptSocket(fd_);
        if (c == kNoSocket) return;
        const std::string hello = "220 ready on IPv6\r\n";
        SendSome(c, hello.data(), hello.size());
        std::string line;
        char byte;
        while (ReceiveSome(c, &byte, 1) == 1) {
            if (byte != '\n') {
                line += byte;
                continue;
            }
            if (line.rfind("QUIT", 0) == 0) {
                quit_ = true;
                SendSome(c, "221 bye\r\n", 9);
                break;
            }
            SendSome(c, "502 no\r\n", 8);
            line.clear();
        }
        CloseSocket(c);
    }

    int fd_ = kNoSocket;
    int port_ = 0;
    std::atomic<bool> quit_{false};
    Waker stop_;
    std::thread thread_;
};

TEST_F(ControlTest, ConnectsToAnIpv6Literal) {
    Ipv6Greeter server;
    HCLIENT h = FtpConnectA("::1", static_cast<UINT>(server.port()), 5);
    ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
    EXPECT_EQ(FtpGetResultCode(h), 220);
    FtpClient* client = GetClientRecord(h);
    EXPECT_TRUE(client->serverAddress.IsIpv6());
    EXPECT_EQ(client->serverPort, static_cast<std::uint32_t>(server.port()));
    SocketAddress peer = PeerAddress(FtpGetSocket(h));
    EXPECT_TRUE(peer.IsIpv6());
    EXPECT_EQ(peer.Text(), "::1");
    FtpDisconnect(h);
}

TEST_F(ControlTest, EachAddressIsTriedInTurn) {
    Ipv6Greeter server;
    // Nothing listens on the IPv4 address: the next one is tried.
    FakeFtpServer closed;
    int closedPort = closed.port();
    std::vector<SocketAddress> addresses =
        ResolveServerAddresses("127.0.0.1", static_cast<std::uint16_t>(closedPort));
    ASSERT_EQ(addresses.size(), 1u);
    addresses[0].SetPort(1);  // a port nothing listens on
    std::vector<SocketAddress> v6 =
        ResolveServerAddresses("::1", static_cast<std::uint16_t>(server.port()));
    ASSERT_EQ(v6.size(), 1u);
    addresses.push_back(v6[0]);

    HCLIENT h = AllocateClient();
    ASSERT_NE(h, INVALID_CLIENT);
    ASSERT_EQ(FtpSetTimeout(h, 5), 0);
    EXPECT_EQ(ConnectToServer(h, addresses), 1) << FtpGetLastError();
    FtpClient* client = GetClientRecord(h);
    EXPECT_TRUE(client->serverAddress.IsIpv6());
    EXPECT_EQ(client->timeout, 5u) << "the caller's time-out is put back";
    EXPECT_EQ(PeerAddress(client->controlSocket).port(), server.port());
    ReleaseClient(h);

    // Every address refused: the connect fails as one would.
    h = AllocateClient();
    ASSERT_EQ(FtpSetTimeout(h, 5), 0);
    addresses.pop_back();
    EXPECT_EQ(ConnectToServer(h, addresses), 0);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_CONNECT));
    ReleaseClient(h);
}

TEST_F(ControlTest, UnresolvableNamesAndLiterals) {
    EXPECT_TRUE(ResolveServerAddresses("no-such-host.invalid", 21).empty());
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_HOSTNAME));
    // A malformed IPv6 literal ends like an unknown name, with the host name error.
    EXPECT_EQ(FtpConnectA("::zz", 21, 5), INVALID_CLIENT);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_HOSTNAME));
    std::vector<SocketAddress> v6 = ResolveServerAddresses("::1", 2121);
    ASSERT_EQ(v6.size(), 1u);
    EXPECT_EQ(v6[0].port(), 2121);
    EXPECT_EQ(v6[0].Text(), "::1");
}

TEST_F(ControlTest, OneAddressFamilyOnly) {
    Ipv6Greeter server;
    HCLIENT h = FtpConnectExA("::1", static_cast<UINT>(server.port()), 5, FTP_OPTION_IPV6_ONLY);
    ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
    EXPECT_TRUE(GetClientRecord(h)->serverAddress.IsIpv6());
    FtpDisconnect(h);

    struct Case {
        const char* host;
        DWORD options;
        DWORD error;
    } refused[] = {
        {"::1", FTP_OPTION_IPV4_ONLY, ERROR_FTP_HOSTNAME},
        {"127.0.0.1", FTP_OPTION_IPV6_ONLY, ERROR_FTP_HOSTNAME},
        {"::1", FTP_OPTION_IPV4_ONLY | FTP_OPTION_IPV6_ONLY, ERROR_FTP_PARAMETER},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.host);
        FtpSetLastError(0);
        EXPECT_EQ(FtpConnectExA(c.host, static_cast<UINT>(server.port()), 5, c.options),
                  INVALID_CLIENT);
        EXPECT_EQ(FtpGetLastError(), c.error);
    }
    EXPECT_TRUE(ResolveServerAddresses("::1", 21, AddressFamilies::kIpv4Only).empty());
    EXPECT_EQ(ResolveServerAddresses("127.0.0.1", 21, AddressFamilies::kIpv4Only).size(), 1u);
}

}  // namespace
}  // namespace qnf::test
