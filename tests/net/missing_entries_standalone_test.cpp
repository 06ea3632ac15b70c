// A socket layer that lacks names: every wrapper returns its failure value
// and the layer reads as not initialised. Runs in a process of its own,
// because the layer is bound once per process.
#include <gtest/gtest.h>

#include <cstring>

#include "net/sockets.h"
#include "platform/module.h"
#include "qnfcli32.h"

namespace qnf::test {
namespace {

int StartupOk(std::uint16_t, ws::WSADATA*) {
    return 0;
}
int CleanupOk() {
    return 0;
}

// Only start-up and clean-up: enough for FtpInitialize to bind the module.
const platform::ModuleExport kBareExports[] = {
    {"WSAStartup", reinterpret_cast<void*>(&StartupOk)},
    {"WSACleanup", reinterpret_cast<void*>(&CleanupOk)},
};
const platform::Module kBareModule{"WSOCK32.DLL", kBareExports, 2};

TEST(MissingEntryPoints, EveryWrapperFailsCleanly) {
    platform::OverrideModule("WSOCK32.DLL", &kBareModule);
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));

    char buffer[4];
    sockaddr_in address{};
    int length = sizeof address;
    auto* any = reinterpret_cast<sockaddr*>(&address);
    unsigned long arg = 1;
    ws::fd_set set{};
    timeval tv{0, 0};

    EXPECT_EQ(net::accept(3, any, &length), -1);
    EXPECT_EQ(net::bind(3, any, length), -1);
    EXPECT_EQ(net::closesocket(3), -1);
    EXPECT_EQ(net::connect(3, any, length), -1);
    EXPECT_EQ(net::ioctlsocket(3, ws::FIONBIO, &arg), -1);
    EXPECT_EQ(net::getsockname(3, any, &length), -1);
    EXPECT_EQ(net::getsockopt(3, ws::SOL_SOCKET, ws::SO_ERROR, buffer, &length), -1);
    EXPECT_EQ(net::listen(3, 1), -1);
    EXPECT_EQ(net::recv(3, buffer, 4, 0), -1);
    EXPECT_EQ(net::select(64, &set, nullptr, nullptr, &tv), -1);
    EXPECT_EQ(net::send(3, buffer, 4, 0), -1);
    EXPECT_EQ(net::socket(ws::AF_INET, ws::SOCK_STREAM, 0), -1);
    EXPECT_EQ(net::gethostbyname("localhost"), nullptr);
    EXPECT_EQ(net::getservbyname("ftp", "tcp"), nullptr);
    EXPECT_EQ(net::WSAAsyncSelect(3, nullptr, 0x400, 0), -1);
    EXPECT_EQ(net::WSAIsBlocking(), 0);
    EXPECT_EQ(net::WSACancelBlockingCall(), -1);
    net::WSASetLastError(5);  // nothing to call; must not crash
    EXPECT_EQ(net::WSAGetLastError(), 10093);

    // The library's own fallbacks stand in for the missing conversions.
    EXPECT_EQ(net::htons(0x1234), 0x3412);
    EXPECT_EQ(net::ntohs(0x3412), 0x1234);
    EXPECT_EQ(net::htonl(0x01020304u), 0x04030201u);
    in_addr loopback;
    const unsigned char bytes[4] = {0x7F, 0, 0, 1};
    std::memcpy(&loopback, bytes, 4);
    EXPECT_STREQ(net::inet_ntoa(loopback), "127.0.0.1");

    FtpUninitialize();
}

}  // namespace
}  // namespace qnf::test
