// Closing a connected socket shuts its sending side down first, so the peer
// sees an orderly end; a listening socket is closed without a shutdown. The
// socket layer is bound with a counting shutdown, so this test needs a
// process of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "net/sockets.h"
#include "platform/module.h"
#include "qnfcli32.h"

namespace qnf::test {
namespace {

std::vector<ws::SOCKET> g_shutdowns;

int CountingShutdown(ws::SOCKET s, int how) {
    g_shutdowns.push_back(s);
    return ws::shutdown(s, how);
}

platform::Module CountingModule() {
    static std::vector<platform::ModuleExport> exports;
    platform::Module real = ws::SocketModule();
    exports.assign(real.exports, real.exports + real.count);
    for (auto& e : exports)
        if (std::string(e.name) == "shutdown") e.proc = reinterpret_cast<void*>(&CountingShutdown);
    return {"WSOCK32.DLL", exports.data(), exports.size()};
}

ws::SOCKET Listen(sockaddr_in* bound) {
    ws::SOCKET s = net::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = ws::AF_INET;
    address.sin_addr.s_addr = net::ParseDottedAddress("127.0.0.1");
    EXPECT_EQ(net::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(net::listen(s, 4), 0);
    int length = sizeof *bound;
    net::getsockname(s, reinterpret_cast<sockaddr*>(bound), &length);
    return s;
}

TEST(CloseSocket, ShutsDownConnectedSocketsOnly) {
    static const platform::Module module = CountingModule();
    platform::OverrideModule("WSOCK32.DLL", &module);
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));

    sockaddr_in bound{};
    ws::SOCKET listener = Listen(&bound);
    ws::SOCKET client = net::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    ASSERT_EQ(net::connect(client, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
    ws::SOCKET server = net::accept(listener, nullptr, nullptr);
    ASSERT_NE(server, -1);

    // Keep the descriptor alive behind closesocket's back: only the shutdown
    // can then make the peer see the end of the stream.
    int keep = dup(client);
    EXPECT_EQ(net::closesocket(client), 0);
    char byte;
    EXPECT_EQ(net::recv(server, &byte, 1, 0), 0);
    close(keep);

    EXPECT_EQ(net::closesocket(listener), 0);
    EXPECT_EQ(g_shutdowns, std::vector<ws::SOCKET>{client});
    net::closesocket(server);
    FtpUninitialize();
}

}  // namespace
}  // namespace qnf::test
