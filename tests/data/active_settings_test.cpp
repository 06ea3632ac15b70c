// The active-mode port range and announced address: what PORT and EPRT
// carry, that transfers still work, and what the setters refuse.
#include <cstdio>

#include <fstream>

#include "support/real_session.h"
#include "support/stream_fixture.h"
#include "support/test_data.h"
#include "support/test_sockets.h"
#include "support/wide_text.h"

namespace qnf::test {
namespace {

class ActiveSettingsTest : public StreamTest {
  protected:
    HCLIENT LoginActive(DWORD options = 0) {
        HCLIENT h = FtpConnectExA("127.0.0.1", static_cast<UINT>(server.port()), 5, options);
        EXPECT_NE(h, INVALID_CLIENT);
        EXPECT_EQ(FtpLoginA(h, "bob", "secret", nullptr), 230);
        FtpSetPassiveMode(h, 0);
        return h;
    }
    // The data command the client sent on the latest connection: its first
    // PORT or EPRT line.
    std::string DataCommand() {
        for (const std::string& line : server.Commands(server.Connections() - 1))
            if (line.rfind("PORT ", 0) == 0 || line.rfind("EPRT ", 0) == 0) return line;
        return "";
    }
};

// The port of "PORT h1,h2,h3,h4,p1,p2", or -1.
int PortOfPortLine(const std::string& line) {
    int n[6];
    if (std::sscanf(line.c_str(), "PORT %d,%d,%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3], &n[4],
                    &n[5]) != 6)
        return -1;
    return n[4] * 256 + n[5];
}

TEST_F(ActiveSettingsTest, DownloadListensOnAPortOfTheRange) {
    server.On("RETR", ::qnf::test::Download{.chunks = {"in range"}});
    // A range of three ports the system has just given out and let go: free
    // now, and unlikely to be taken again at once.
    int probePort = 0;
    int probe = ListenOnLoopback(1, &probePort);
    ASSERT_GE(probe, 0);
    CloseSocket(probe);
    UINT low = probePort > 65000 ? 64000 : static_cast<UINT>(probePort);
    HCLIENT h = LoginActive();
    ASSERT_EQ(FtpSetActivePortRange(h, low, low + 2), 0);
    ASSERT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), 150);
    std::string all;
    for (const std::string& piece : ReadAll(h, 64)) all += piece;
    EXPECT_EQ(FtpCloseFile(h), 226);
    EXPECT_EQ(all, "in range");
    int port = PortOfPortLine(DataCommand());
    EXPECT_GE(port, static_cast<int>(low));
    EXPECT_LE(port, static_cast<int>(low + 2));
    FtpDisconnect(h);
}

TEST_F(ActiveSettingsTest, EveryPortOfTheRangeTakenFailsWithBind) {
    int takenPort = 0;
    int taken = ListenOnLoopback(1, &takenPort);
    ASSERT_GE(taken, 0);
    HCLIENT h = LoginActive();
    UINT port = static_cast<UINT>(takenPort);
    ASSERT_EQ(FtpSetActivePortRange(h, port, port), 0);
    EXPECT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_BIND));
    EXPECT_EQ(DataCommand(), "");  // nothing announced
    CloseSocket(taken);
    // The client goes on: without the range the next transfer works.
    server.On("RETR", ::qnf::test::Download{.chunks = {"x"}});
    ASSERT_EQ(FtpSetActivePortRange(h, 0, 0), 0);
    EXPECT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), 150);
    FtpDisconnect(h);
}

// The announced address replaces the control connection's own in the
// command; the server here only records it and refuses the transfer.
TEST_F(ActiveSettingsTest, AnnouncedAddressIsWhatTheCommandCarries) {
    struct Case {
        DWORD options;
        const char* address;
        const char* prefix;  // of the command line; empty: none sent
        int result;          // of FtpOpenFile
        DWORD error;
    } cases[] = {
        {0, "198.51.100.7", "PORT 198,51,100,7,", FTP_ERROR, ERROR_FTP_OPENFAIL},
        {FTP_OPTION_EXTENDED_PASSIVE, "198.51.100.7", "EPRT |1|198.51.100.7|", FTP_ERROR,
         ERROR_FTP_OPENFAIL},
        {FTP_OPTION_EXTENDED_PASSIVE, "2001:db8::5", "EPRT |2|2001:db8::5|", FTP_ERROR,
         ERROR_FTP_OPENFAIL},
        {0, "2001:db8::5", "", FTP_ERROR, ERROR_FTP_ADDRESS},       // PORT has no IPv6 form
        {0, "", "PORT 127,0,0,1,", FTP_ERROR, ERROR_FTP_OPENFAIL},  // back to the default
    };
    server.On("PORT", "200 PORT noted.");
    server.On("EPRT", "200 EPRT noted.");
    server.On("RETR", "425 Not connecting.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        HCLIENT h = LoginActive(c.options);
        ASSERT_EQ(FtpSetActiveAddressA(h, "203.0.113.9"), 0);  // replaced below
        ASSERT_EQ(FtpSetActiveAddressA(h, c.address), 0);
        FtpSetLastError(0);
        EXPECT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), c.result);
        if (c.error != 0) {
            EXPECT_EQ(LastError(), c.error);
        }
        std::string line = DataCommand();
        if (c.prefix[0] == '\0')
            EXPECT_EQ(line, "");
        else
            EXPECT_EQ(line.rfind(c.prefix, 0), 0u) << line;
        FtpDisconnect(h);
        EXPECT_TRUE(server.WaitForDisconnect(server.Connections() - 1));
        server.NextConnection();
    }
}

TEST_F(ActiveSettingsTest, SettersRefuseWhatTheyCannotUse) {
    HCLIENT h = LoginActive();
    struct {
        UINT low, high;
    } ranges[] = {{0, 10}, {10, 9}, {1, 65536}};
    for (auto r : ranges) {
        SCOPED_TRACE(r.low);
        EXPECT_EQ(FtpSetActivePortRange(h, r.low, r.high), FTP_ERROR);
        EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    }
    for (const char* address : {"host.example", "10.0.0", "1.2.3.4:21", "::1%", "1.2.3.256"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(FtpSetActiveAddressA(h, address), FTP_ERROR);
        EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    }
    EXPECT_EQ(FtpSetActiveAddressW(h, W(u"::1")), 0);
    EXPECT_EQ(FtpSetKeepAliveInterval(h, 3601), FTP_ERROR);
    EXPECT_EQ(FtpSetKeepAliveInterval(h, 30), 0);
    EXPECT_EQ(FtpSetActivePortRange(INVALID_CLIENT, 0, 0), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
    FtpDisconnect(h);
}

// A real server connects to the range's port at the announced address, both ways.
TEST(ActiveSettingsReal, VsftpdTransfersThroughTheRangeAndAddress) {
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    RealServer server;
    server.LogConnections(true);
    QNF_START_REAL_SERVER_OR_SKIP(server, ServerKind::kVsftpd);
    HCLIENT h = FtpConnectA("127.0.0.1", static_cast<UINT>(server.port()), 10);
    ASSERT_NE(h, INVALID_CLIENT);
    ASSERT_EQ(FtpLoginA(h, server.user().c_str(), server.password().c_str(), nullptr), 230);
    FtpSetPassiveMode(h, 0);
    ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
    // The server's own passive block has no other listener, but a server that
    // had the block before may have left closed connections on some of its
    // ports that block a new listener there for a minute: the whole block
    // leaves enough free.
    const UINT low = static_cast<UINT>(server.passive_min());
    const UINT high = static_cast<UINT>(server.passive_max());
    ASSERT_EQ(FtpSetActivePortRange(h, low, high), 0);
    ASSERT_EQ(FtpSetActiveAddressA(h, "127.0.0.1"), 0);
    const std::string bytes = RandomBytes(1u << 20, 11);
    std::string local = server.root() + "/../active-local.bin";
    std::ofstream(local, std::ios::binary) << bytes;
    ASSERT_EQ(FtpPutFileA(h, local.c_str(), "active.bin", 0), 0) << FtpGetLastError();
    ASSERT_EQ(FtpGetFileA(h, (local + ".back").c_str(), "active.bin", 0), 0) << FtpGetLastError();
    EXPECT_TRUE(ReadFile(local + ".back") == bytes);
    FtpDisconnect(h);
    std::string log = ReadFile(server.log_file());
    int ports = 0;
    for (std::size_t at = 0; (at = log.find("\"PORT 127,0,0,1,", at)) != std::string::npos; ++at) {
        int p1 = 0, p2 = 0;
        std::sscanf(log.c_str() + at, "\"PORT 127,0,0,1,%d,%d", &p1, &p2);
        EXPECT_GE(p1 * 256 + p2, static_cast<int>(low));
        EXPECT_LE(p1 * 256 + p2, static_cast<int>(high));
        ++ports;
    }
    EXPECT_EQ(ports, 2) << log;
    FtpUninitialize();
}

}  // namespace
}  // namespace qnf::test
