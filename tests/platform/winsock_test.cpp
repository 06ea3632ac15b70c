#include "platform/winsock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/module.h"
#include "qnfwin.h"

namespace qnf::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Port and address are stored in network byte order, as the socket calls expect. Port 0 in a bind
// lets the system pick a free port, which getsockname then reveals.
sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = ws::AF_INET;
    a.sin_port = ws::htons(port);
    a.sin_addr.s_addr = ws::htonl(INADDR_LOOPBACK);
    return a;
}

const sockaddr* Sa(const sockaddr_in& a) {
    return reinterpret_cast<const sockaddr*>(&a);
}

// Starts the library for each test and closes what the test opened; the
// blocking hook is process-wide, so the previous one is put back.
class SocketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ws::WSADATA data;
        ASSERT_EQ(ws::WSAStartup(0x0101, &data), 0);
    }
    // The order matters: the hook and the sockets are dealt with while the library is still
    // started, since both calls fail with WSANOTINITIALISED after the last WSACleanup.
    void TearDown() override {
        if (hooked_) ws::WSASetBlockingHook(previousHook_);
        for (ws::SOCKET s : sockets_) ws::closesocket(s);
        for (QNFHWND h : windows_) QnfWinDestroyWindow(h);
        // A null window takes messages for any window of this thread, so nothing left in the queue
        // can reach the next test.
        QNFMSG m;
        while (QnfWinPeekMessage(&m, nullptr, 0, 0, QNF_PM_REMOVE)) {
        }
        ws::WSACleanup();
    }

    // EXPECT does not stop the caller, so a failed socket is reported here with its error and the
    // test runs on with INVALID_SOCKET.
    ws::SOCKET Keep(ws::SOCKET s) {
        EXPECT_NE(s, ws::INVALID_SOCKET) << ws::WSAGetLastError();
        sockets_.push_back(s);
        return s;
    }
    // The number is forgotten before the close. Otherwise TearDown would close it a second time,
    // and by then the system may have given the same number to another descriptor.
    void Close(ws::SOCKET s) {
        std::erase(sockets_, s);
        ws::closesocket(s);
    }

    // A listening socket on 127.0.0.1 and its port.
    ws::SOCKET Listener(uint16_t* port) {
        ws::SOCKET l = Keep(ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0));
        // After the bind to port 0 the same record is filled again by getsockname, and the port is
        // read from there.
        sockaddr_in a = Loopback(0);
        EXPECT_EQ(ws::bind(l, Sa(a), sizeof a), 0);
        EXPECT_EQ(ws::listen(l, 8), 0);
        int len = sizeof a;
        EXPECT_EQ(ws::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len), 0);
        *port = ws::ntohs(a.sin_port);
        return l;
    }

    // A port on 127.0.0.1 where nobody listens any more.
    uint16_t ClosedPort() {
        // The system has just handed out this port and its listener is gone, so a connect is
        // refused as long as nothing else binds it. Use the result soon.
        uint16_t port;
        ws::SOCKET l = Listener(&port);
        Close(l);
        return port;
    }

    // Two connected blocking sockets.
    void Pair(ws::SOCKET* client, ws::SOCKET* server) {
        // One thread is enough, because the system completes the handshake for a listening socket
        // before accept is called. The blocking connect therefore returns, and accept then finds
        // the connection waiting. Closing the listener afterwards does not touch the accepted
        // socket.
        uint16_t port;
        ws::SOCKET l = Listener(&port);
        *client = Keep(ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0));
        sockaddr_in a = Loopback(port);
        // A failed ASSERT leaves only this helper, not the test that called it, and *server is
        // then not set.
        ASSERT_EQ(ws::connect(*client, Sa(a), sizeof a), 0) << ws::WSAGetLastError();
        *server = Keep(ws::accept(l, nullptr, nullptr));
        Close(l);
    }

    QNFHWND Window(QNFWNDPROC proc, void* data) {
        QNFHWND h = QnfWinCreateWindow(proc, data);
        windows_.push_back(h);
        return h;
    }

    // Only the first call saves the previous hook. A second call would get back the test's own
    // hook, and saving that would lose the one TearDown has to restore.
    void Hook(ws::FARPROC hook) {
        ws::FARPROC previous = ws::WSASetBlockingHook(hook);
        ASSERT_NE(previous, nullptr);
        if (!hooked_) previousHook_ = previous;
        hooked_ = true;
    }

    std::vector<ws::SOCKET> sockets_;
    std::vector<QNFHWND> windows_;
    ws::FARPROC previousHook_ = nullptr;
    // Tells whether previousHook_ holds something to restore; without it TearDown would install a
    // null hook after tests that set none.
    bool hooked_ = false;
};

// ---------------------------------------------------------------------------
// Start-up and errors

// Other suites of this program may hold start-ups; take them all back for the
// test and return them afterwards.
class WinsockStartup : public ::testing::Test {
  protected:
    // Each successful WSACleanup gives back one start-up, so the loop ends at the first failure
    // with the count at zero and held_ equal to the number taken.
    void SetUp() override {
        while (ws::WSACleanup() == 0) ++held_;
    }
    void TearDown() override {
        ws::WSADATA data;
        for (int i = 0; i < held_; ++i) ws::WSAStartup(0x0101, &data);
    }
    // Start-ups taken in SetUp and repeated in TearDown. With held_ at 3, three WSAStartup calls
    // bring the process count back to where it was.
    int held_ = 0;
};

// Each table entry makes one call and returns true if it gave its own failure value: -1, a null
// pointer, or for getaddrinfo the error code itself. The loop below then checks the last error for
// each in the same way.
TEST_F(WinsockStartup, EveryCallBeforeStartupFailsWithNotInitialised) {
    char buf[4];
    sockaddr_in a = Loopback(1);
    ws::fd_set set;
    ws::FD_ZERO_(&set);
    // The set must not be empty, because select answers an empty set with WSAEINVAL and the
    // start-up check would be mixed up with that.
    ws::FD_SET_(0, &set);
    timeval zero{0, 0};
    unsigned long arg = 1;
    int value = 0, len = sizeof value;
    const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
        {"socket", [] { return ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0) == -1; }},
        {"connect", [&] { return ws::connect(0, Sa(a), sizeof a) == -1; }},
        {"bind", [&] { return ws::bind(0, Sa(a), sizeof a) == -1; }},
        {"listen", [] { return ws::listen(0, 1) == -1; }},
        {"accept", [] { return ws::accept(0, nullptr, nullptr) == -1; }},
        {"recv", [&] { return ws::recv(0, buf, 4, 0) == -1; }},
        {"send", [&] { return ws::send(0, buf, 4, 0) == -1; }},
        {"select", [&] { return ws::select(0, &set, nullptr, nullptr, &zero) == -1; }},
        {"ioctlsocket", [&] { return ws::ioctlsocket(0, ws::FIONBIO, &arg) == -1; }},
        {"getsockopt",
         [&] {
             return ws::getsockopt(0, ws::SOL_SOCKET, ws::SO_TYPE, reinterpret_cast<char*>(&value),
                                   &len) == -1;
         }},
        {"closesocket", [] { return ws::closesocket(0) == -1; }},
        {"gethostbyname", [] { return ws::gethostbyname("localhost") == nullptr; }},
        {"getaddrinfo",
         [] {
             // getaddrinfo hands its error back as the result, and the list pointer has to stay
             // null so that a caller has nothing to free.
             ws::ADDRINFOA* list = nullptr;
             return ws::getaddrinfo("::1", nullptr, nullptr, &list) == ws::WSANOTINITIALISED &&
                    list == nullptr;
         }},
        {"WSAAsyncSelect", [] { return ws::WSAAsyncSelect(0, nullptr, 0, 0) == -1; }},
        {"WSASetBlockingHook", [] { return ws::WSASetBlockingHook(+[] { return 0; }) == nullptr; }},
        {"WSAUnhookBlockingHook", [] { return ws::WSAUnhookBlockingHook() == -1; }},
        {"WSACancelBlockingCall", [] { return ws::WSACancelBlockingCall() == -1; }},
        {"WSACleanup", [] { return ws::WSACleanup() == -1; }},
    };
    for (const auto& [name, call] : calls) {
        // Clears the code left by the entry before. Without this a call that failed but set no
        // error would still pass on the old WSANOTINITIALISED.
        ws::WSASetLastError(0);
        EXPECT_TRUE(call()) << name;
        EXPECT_EQ(ws::WSAGetLastError(), ws::WSANOTINITIALISED) << name;
    }
    // Byte order and address text need no start-up.
    EXPECT_EQ(ws::htons(0x1234), ::htons(0x1234));
    in_addr loop{ws::htonl(INADDR_LOOPBACK)};
    EXPECT_STREQ(ws::inet_ntoa(loop), "127.0.0.1");
}

// The low byte of the version word is the major number, so 0x0001 asks for 1.0 and is refused. A
// refused start-up does not count, which the failing socket call shows. A request for 2.2 is
// accepted but granted as 1.1.
TEST_F(WinsockStartup, CountsStartupsAndChecksTheVersion) {
    ws::WSADATA data;
    EXPECT_EQ(ws::WSAStartup(0x0001, &data), ws::WSAVERNOTSUPPORTED);
    EXPECT_EQ(ws::WSAStartup(0x0000, &data), ws::WSAVERNOTSUPPORTED);
    EXPECT_EQ(ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0), ws::INVALID_SOCKET);

    ASSERT_EQ(ws::WSAStartup(0x0202, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0101);
    EXPECT_EQ(data.wHighVersion, 0x0101);
    ASSERT_EQ(ws::WSAStartup(0x0101, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0101);

    // Two start-ups were accepted, so the first cleanup leaves the library usable, the second ends
    // it, and the third has nothing to give back.
    EXPECT_EQ(ws::WSACleanup(), 0);
    ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);  // one start-up left
    EXPECT_NE(s, ws::INVALID_SOCKET);
    EXPECT_EQ(ws::closesocket(s), 0);
    EXPECT_EQ(ws::WSACleanup(), 0);
    EXPECT_EQ(ws::WSACleanup(), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSANOTINITIALISED);
}

// Looking a name up must yield the very address of the function in this program. The indexes 0, 45
// and 48 pin the order of the export table; with 49 entries, 48 is the last one.
TEST(WinsockModule, ResolvesTheEntryPointsByName) {
    const platform::Module* m = platform::LoadModule("wsock32.dll");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->count, 49u);
    EXPECT_EQ(platform::GetProcAddress(m, "recv"), reinterpret_cast<void*>(&ws::recv));
    EXPECT_EQ(platform::GetProcAddress(m, "WSAAsyncSelect"),
              reinterpret_cast<void*>(&ws::WSAAsyncSelect));
    EXPECT_EQ(std::string(m->exports[0].name), "accept");
    EXPECT_EQ(std::string(m->exports[45].name), "WSAAsyncSelect");
    EXPECT_EQ(std::string(m->exports[48].name), "inet_ntop");
    for (std::size_t i = 0; i < m->count; ++i) EXPECT_NE(m->exports[i].proc, nullptr) << i;
}

using SocketErrors = SocketTest;

TEST_F(SocketErrors, SendToAResetPeerFailsWithoutSignal) {
    ws::SOCKET client, server;
    Pair(&client, &server);
    // Lingering switched on with a time of zero makes the close drop the connection with a reset
    // instead of an orderly end.
    ws::linger abort{1, 0};  // close with a reset
    ASSERT_EQ(ws::setsockopt(server, ws::SOL_SOCKET, ws::SO_LINGER,
                             reinterpret_cast<const char*>(&abort), sizeof abort),
              0);
    Close(server);
    char byte = 'x';
    int result = 0;
    // The reset needs a moment to arrive and a send before that may succeed, so the byte is sent
    // up to 50 times with 2 ms between, about 100 ms in all.
    for (int i = 0; i < 50 && result != ws::SOCKET_ERROR; ++i) {
        result = ws::send(client, &byte, 1, 0);
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(result, ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAECONNRESET);
    // Once the reset is reported the host speaks of a broken pipe, which must
    // not raise a signal either.
    EXPECT_EQ(ws::send(client, &byte, 1, 0), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAECONNRESET);
}

TEST_F(SocketErrors, ClosedDescriptorIsNotASocket) {
    // Not passed to Keep, since the test closes it itself. Nothing is opened between the close and
    // the recv, so the number is still unused when it is tried again.
    ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    ASSERT_EQ(ws::closesocket(s), 0);
    char buf[1];
    EXPECT_EQ(ws::recv(s, buf, 1, 0), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAENOTSOCK);
    EXPECT_EQ(ws::closesocket(s), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAENOTSOCK);
    EXPECT_EQ(ws::socket(99, ws::SOCK_STREAM, 0), ws::INVALID_SOCKET);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEAFNOSUPPORT);
}

TEST_F(SocketErrors, DescriptorsMadeElsewhereAreCheckedWhenFirstMet) {
    // A pipe is no socket, whichever call meets it, and is left as it was.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    unsigned long on = 1;
    char byte;
    // This would switch the descriptor to non-blocking if it were accepted. The F_GETFL check
    // further down proves that the refusal came before any flag was changed.
    EXPECT_EQ(ws::ioctlsocket(pipeEnds[0], ws::FIONBIO, &on), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAENOTSOCK);
    EXPECT_EQ(ws::recv(pipeEnds[0], &byte, 1, 0), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAENOTSOCK);
    EXPECT_EQ(::fcntl(pipeEnds[0], F_GETFL) & O_NONBLOCK, 0);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);

    // A socket put to listening behind the layer's back is still seen as one.
    int raw = ::socket(ws::sys::kAfInet, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    // Winsock and the host share the same number for AF_INET, so a record made by Loopback can go
    // straight to the host's own bind.
    ASSERT_EQ(::bind(raw, Sa(a), sizeof a), 0);
    ASSERT_EQ(::listen(raw, 1), 0);
    Keep(raw);
    // The first call of the layer that meets this descriptor, made after the socket is already
    // listening. The option query that follows shows that the layer has the right state anyway.
    ASSERT_EQ(ws::ioctlsocket(raw, ws::FIONBIO, &on), 0);
    int listening = 0, length = sizeof listening;
    ASSERT_EQ(ws::getsockopt(raw, ws::SOL_SOCKET, ws::SO_ACCEPTCONN,
                             reinterpret_cast<char*>(&listening), &length),
              0);
    EXPECT_NE(listening, 0);
}

TEST_F(SocketErrors, OptionsUseWinsockNumbers) {
    ws::SOCKET client, server;
    Pair(&client, &server);
    uint16_t port;
    ws::SOCKET l = Listener(&port);
    // The value starts at -1, so a call that reports success without writing a result is noticed
    // by the comparisons with 0.
    auto get = [](ws::SOCKET s, int level, int name) {
        int v = -1, len = sizeof v;
        EXPECT_EQ(ws::getsockopt(s, level, name, reinterpret_cast<char*>(&v), &len), 0);
        return v;
    };
    EXPECT_NE(get(l, ws::SOL_SOCKET, ws::SO_ACCEPTCONN), 0);
    EXPECT_EQ(get(client, ws::SOL_SOCKET, ws::SO_ACCEPTCONN), 0);
    EXPECT_EQ(get(client, ws::SOL_SOCKET, ws::SO_TYPE), ws::SOCK_STREAM);
    int on = 1;
    ASSERT_EQ(ws::setsockopt(client, ws::IPPROTO_TCP, ws::TCP_NODELAY,
                             reinterpret_cast<const char*>(&on), sizeof on),
              0);
    EXPECT_NE(get(client, ws::IPPROTO_TCP, ws::TCP_NODELAY), 0);
    int v, len = sizeof v;
    EXPECT_EQ(ws::getsockopt(client, 1, 4, reinterpret_cast<char*>(&v), &len),
              ws::SOCKET_ERROR);  // the host's numbers mean nothing here
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAENOPROTOOPT);

    // Delivery over loopback is not instant, so the count of waiting bytes is asked for up to 100
    // times, 1 ms apart, until it is no longer zero.
    ASSERT_EQ(ws::send(server, "abc", 3, 0), 3);
    unsigned long pending = 0;
    for (int i = 0; i < 100 && pending == 0; ++i) {
        ASSERT_EQ(ws::ioctlsocket(client, ws::FIONREAD, &pending), 0);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(pending, 3u);
}

// ---------------------------------------------------------------------------
// select

using SocketSelect = SocketTest;

// The connect of the library relies on this: a refusal shows as writable,
// and SO_ERROR then tells what happened.
TEST_F(SocketSelect, RefusedConnectIsWritableWithConnRefused) {
    sockaddr_in a = Loopback(ClosedPort());
    ws::SOCKET s = Keep(ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0));
    unsigned long on = 1;
    ASSERT_EQ(ws::ioctlsocket(s, ws::FIONBIO, &on), 0);
    // On a non-blocking socket even a connect that is going to be refused first reports
    // WSAEWOULDBLOCK. The refusal is learnt later, through select and SO_ERROR.
    ASSERT_EQ(ws::connect(s, Sa(a), sizeof a), ws::SOCKET_ERROR);
    ASSERT_EQ(ws::WSAGetLastError(), ws::WSAEWOULDBLOCK);

    ws::fd_set w, e;
    ws::FD_ZERO_(&w);
    ws::FD_SET_(s, &w);
    ws::FD_ZERO_(&e);
    ws::FD_SET_(s, &e);
    timeval limit{5, 0};
    // The result counts a socket once for each set it is ready in: s is in both the write and the
    // exception set, which makes 2.
    EXPECT_EQ(ws::select(64, nullptr, &w, &e, &limit), 2);
    EXPECT_TRUE(ws::FD_ISSET_(s, &w));
    EXPECT_TRUE(ws::FD_ISSET_(s, &e));
    int err = 0, len = sizeof err;
    ASSERT_EQ(ws::getsockopt(s, ws::SOL_SOCKET, ws::SO_ERROR, reinterpret_cast<char*>(&err), &len),
              0);
    EXPECT_EQ(err, ws::WSAECONNREFUSED);
}

TEST_F(SocketSelect, CompletedConnectIsWritableWithNoError) {
    uint16_t port;
    // The returned socket is not needed here, but the fixture has recorded it, so it keeps
    // listening until TearDown and the connect can complete.
    Listener(&port);
    sockaddr_in a = Loopback(port);
    ws::SOCKET s = Keep(ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0));
    unsigned long on = 1;
    ASSERT_EQ(ws::ioctlsocket(s, ws::FIONBIO, &on), 0);
    int r = ws::connect(s, Sa(a), sizeof a);
    // A loopback connect may finish at once or still be under way, so both answers are accepted.
    // The select below gives the same result either way.
    ASSERT_TRUE(r == 0 || ws::WSAGetLastError() == ws::WSAEWOULDBLOCK);
    ws::fd_set w, e;
    ws::FD_ZERO_(&w);
    ws::FD_SET_(s, &w);
    ws::FD_ZERO_(&e);
    ws::FD_SET_(s, &e);
    timeval limit{5, 0};
    // Here the count is 1, because a connect that succeeded makes the socket writable and leaves
    // the exception set empty. Compare the refused case, where both sets report it.
    EXPECT_EQ(ws::select(64, nullptr, &w, &e, &limit), 1);
    EXPECT_TRUE(ws::FD_ISSET_(s, &w));
    EXPECT_EQ(e.fd_count, 0u);
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int err = -1, len = sizeof err;
    ASSERT_EQ(ws::getsockopt(s, ws::SOL_SOCKET, ws::SO_ERROR, reinterpret_cast<char*>(&err), &len),
              0);
    EXPECT_EQ(err, 0);
}

// The blocking form waits for the outcome itself, so the refusal comes directly from connect and
// not by way of SO_ERROR.
TEST_F(SocketSelect, BlockingConnectToAClosedPortIsRefused) {
    sockaddr_in a = Loopback(ClosedPort());
    ws::SOCKET s = Keep(ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0));
    EXPECT_EQ(ws::connect(s, Sa(a), sizeof a), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAECONNREFUSED);
}

TEST_F(SocketSelect, ReadableMeansDataConnectionOrEnd) {
    uint16_t port;
    ws::SOCKET l = Listener(&port);
    ws::SOCKET client = Keep(ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0));
    // Asks select about one socket and checks that the result matches what is left in the set. The
    // wait is given in microseconds, 500 ms becoming 500000, so ms has to stay below 1000 to keep
    // that field within one second.
    auto readable = [](ws::SOCKET s, long ms) {
        ws::fd_set r;
        ws::FD_ZERO_(&r);
        ws::FD_SET_(s, &r);
        timeval t{0, ms * 1000};
        int n = ws::select(0, &r, nullptr, nullptr, &t);
        EXPECT_EQ(n, static_cast<int>(r.fd_count));
        return n == 1 && ws::FD_ISSET_(s, &r);
    };
    EXPECT_FALSE(readable(l, 0));
    sockaddr_in a = Loopback(port);
    ASSERT_EQ(ws::connect(client, Sa(a), sizeof a), 0);
    EXPECT_TRUE(readable(l, 500));  // a connection waits to be accepted
    ws::SOCKET server = Keep(ws::accept(l, nullptr, nullptr));

    EXPECT_FALSE(readable(client, 20));
    ASSERT_EQ(ws::send(server, "x", 1, 0), 1);
    EXPECT_TRUE(readable(client, 500));
    char c;
    // Taking the one byte empties the socket, and the next query must say not readable. This shows
    // that select reports the present state and not a past arrival.
    ASSERT_EQ(ws::recv(client, &c, 1, 0), 1);
    EXPECT_FALSE(readable(client, 0));
    Close(server);
    EXPECT_TRUE(readable(client, 500));  // the peer closed
    EXPECT_EQ(ws::recv(client, &c, 1, 0), 0);
}

// The host's own fd_set has room for descriptors 0 to 1023 only, so a layer that merely copied the
// numbers into it would write past its end. Descriptor 1500 proves that higher numbers work.
TEST_F(SocketSelect, WorksForDescriptorsAbove1024) {
    constexpr int kHigh = 1500;
    rlimit lim{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
    // The limit is one more than the highest usable number: descriptor 1500 needs a limit of at
    // least 1501. The soft limit is raised if the hard one permits, otherwise the test is skipped.
    if (lim.rlim_cur <= kHigh) {
        if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max <= kHigh)
            GTEST_SKIP() << "descriptor limit " << lim.rlim_max;
        lim.rlim_cur = kHigh + 1;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lim), 0);
    }
    ws::SOCKET client, server;
    Pair(&client, &server);
    // Gives the client socket a second descriptor with the high number. Both refer to the same
    // connection and both are closed by the fixture.
    ASSERT_EQ(dup2(client, kHigh), kHigh);
    Keep(kHigh);
    ws::fd_set r;
    ws::FD_ZERO_(&r);
    ws::FD_SET_(kHigh, &r);
    timeval zero{0, 0};
    EXPECT_EQ(ws::select(0, &r, nullptr, nullptr, &zero), 0);
    EXPECT_EQ(r.fd_count, 0u);

    ASSERT_EQ(ws::send(server, "hi", 2, 0), 2);
    // The select that timed out removed the descriptor from the set, so it has to be added again
    // before the next wait.
    ws::FD_SET_(kHigh, &r);
    timeval limit{5, 0};
    ASSERT_EQ(ws::select(0, &r, nullptr, nullptr, &limit), 1);
    EXPECT_TRUE(ws::FD_ISSET_(kHigh, &r));
    char buf[2];
    EXPECT_EQ(ws::recv(kHigh, buf, 2, 0), 2);
}

TEST_F(SocketSelect, TimesOutAndRejectsBadSets) {
    ws::SOCKET client, server;
    Pair(&client, &server);
    ws::fd_set r;
    ws::FD_ZERO_(&r);
    ws::FD_SET_(client, &r);
    timeval t{0, 100000};
    auto start = Clock::now();
    EXPECT_EQ(ws::select(0, &r, nullptr, nullptr, &t), 0);
    // The time-out is 100 ms. The check asks for 90 ms only, to leave room for the grain of the
    // timers.
    EXPECT_GE(Clock::now() - start, 90ms);

    ws::FD_ZERO_(&r);
    // Winsock refuses a select that watches nothing, whereas on the host such a call is a plain
    // sleep. Code that wants a pause cannot get it this way.
    EXPECT_EQ(ws::select(0, &r, nullptr, nullptr, &t), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEINVAL);
    ws::FD_SET_(client, &r);
    // One descriptor that is not open fails the whole call, even though the other member of the
    // set is valid.
    ws::FD_SET_(1999, &r);  // not open
    EXPECT_EQ(ws::select(0, &r, nullptr, nullptr, &t), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAENOTSOCK);
}

// ---------------------------------------------------------------------------
// Blocking calls, the hook and cancellation

// What the window procedure run by the hook saw and should do.
struct HookProbe {
    // The -1 here and in cancelResult and pollResult means that the window procedure has not got
    // that far, as 0 and 1 are real answers.
    int isBlocking = -1;
    int cancelResult = -1;
    int nested = 0;  // result and error of a nested blocking call
    int nestedError = 0;
    int pollResult = -1;
    int calls = 0;
    // Socket for the nested calls. While it is INVALID_SOCKET the window procedure skips them, and
    // nested, nestedError and pollResult keep their defaults.
    ws::SOCKET other = ws::INVALID_SOCKET;
    bool cancel = true;
};

// A blocking hook is called again as long as it returns nonzero, so it reports 1 after handling a
// message and 0 once the queue is empty.
int PumpOneMessage() {
    QNFMSG m;
    if (!QnfWinPeekMessage(&m, nullptr, 0, 0, QNF_PM_REMOVE)) return 0;
    QnfWinTranslateMessage(&m);
    QnfWinDispatchMessage(&m);
    return 1;
}

// Reached from inside a waiting call: recv or select runs the hook, PumpOneMessage dispatches the
// posted message, and this procedure notes in the HookProbe what the library says at that moment.
// The probe is the data pointer given when the window was created.
QNFLRESULT ProbeProc(QNFHWND h, uint32_t msg, QNFWPARAM, QNFLPARAM) {
    if (msg != QNF_WM_USER) return 0;
    auto* p = static_cast<HookProbe*>(QnfWinGetUserData(h));
    ++p->calls;
    p->isBlocking = ws::WSAIsBlocking();
    if (p->other != ws::INVALID_SOCKET) {
        char c;
        p->nested = ws::recv(p->other, &c, 1, 0);
        p->nestedError = ws::WSAGetLastError();
        // A zero time-out is only a poll, allowed inside a blocking call.
        ws::fd_set r;
        ws::FD_ZERO_(&r);
        ws::FD_SET_(p->other, &r);
        timeval zero{0, 0};
        p->pollResult = ws::select(0, &r, nullptr, nullptr, &zero);
    }
    // The cancel comes last, so that the nested calls above are judged while the outer call is
    // still waiting in the normal way.
    if (p->cancel) p->cancelResult = ws::WSACancelBlockingCall();
    return 0;
}

using SocketBlocking = SocketTest;

TEST_F(SocketBlocking, CancelFromTheHookEndsRecvWithEintr) {
    ws::SOCKET client, server;
    Pair(&client, &server);
    HookProbe probe;
    QNFHWND h = Window(ProbeProc, &probe);
    Hook(&PumpOneMessage);
    // Posted before the recv begins. Since no data is ever sent before the cancel, the recv has to
    // wait, and its hook finds this message.
    ASSERT_EQ(QnfWinPostMessage(h, QNF_WM_USER, 0, 0), 1);
    EXPECT_EQ(ws::WSAIsBlocking(), 0);

    char buf[8];
    EXPECT_EQ(ws::recv(client, buf, sizeof buf, 0), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEINTR);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.isBlocking, 1);
    EXPECT_EQ(probe.cancelResult, 0);

    EXPECT_EQ(ws::WSAIsBlocking(), 0);
    // With no call waiting there is nothing to cancel, and the attempt is an error. The same
    // function returned 0 inside the hook.
    EXPECT_EQ(ws::WSACancelBlockingCall(), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEINVAL);
    // The socket still works after the interrupted call.
    ASSERT_EQ(ws::send(server, "ok", 2, 0), 2);
    EXPECT_EQ(ws::recv(client, buf, sizeof buf, 0), 2);
}

TEST_F(SocketBlocking, NestedBlockingCallFailsInProgress) {
    ws::SOCKET client, server, other, otherPeer;
    Pair(&client, &server);
    Pair(&other, &otherPeer);
    HookProbe probe;
    // The nested recv uses a second connection, so its failure comes from the waiting outer call
    // and not from two calls sharing a socket.
    probe.other = other;
    QNFHWND h = Window(ProbeProc, &probe);
    Hook(&PumpOneMessage);
    ASSERT_EQ(QnfWinPostMessage(h, QNF_WM_USER, 0, 0), 1);

    ws::fd_set r;
    ws::FD_ZERO_(&r);
    ws::FD_SET_(client, &r);
    // A null time-out waits without limit, so it is the cancel from the window procedure that ends
    // this call. Select is a blocking call like recv and runs the hook too.
    EXPECT_EQ(ws::select(0, &r, nullptr, nullptr, nullptr), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEINTR);
    EXPECT_EQ(probe.nested, ws::SOCKET_ERROR);
    EXPECT_EQ(probe.nestedError, ws::WSAEINPROGRESS);
    EXPECT_EQ(probe.pollResult, 0);
}

TEST_F(SocketBlocking, HookRunsWhileRecvWaitsForData) {
    ws::SOCKET client, server;
    Pair(&client, &server);
    HookProbe probe;
    // The window procedure must only look on here; with the cancel left on, the recv would end
    // with WSAEINTR before the data is sent.
    probe.cancel = false;
    QNFHWND h = Window(ProbeProc, &probe);
    Hook(&PumpOneMessage);
    // Posted from another thread while the recv waits: the wait must wake.
    std::thread peer([&] {
        // The message goes out after about 50 ms and the data after about 100 ms, so the recv
        // should already be waiting for the first and still be waiting when the second arrives.
        std::this_thread::sleep_for(50ms);
        QnfWinPostMessage(h, QNF_WM_USER, 0, 0);
        std::this_thread::sleep_for(50ms);
        ws::send(server, "data", 4, 0);
    });
    char buf[8];
    int n = ws::recv(client, buf, sizeof buf, 0);
    peer.join();
    EXPECT_EQ(n, 4);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.isBlocking, 1);
}

// The default hook takes no posted messages; a message left in the queue must
// not keep the wait from seeing the data (nor spin it without end).
TEST_F(SocketBlocking, DefaultHookLeavesPostedMessagesAlone) {
    ws::SOCKET client, server;
    Pair(&client, &server);
    HookProbe probe;
    QNFHWND h = Window(ProbeProc, &probe);
    Hook(&PumpOneMessage);  // keeps the process's hook for TearDown to put back
    // Brings back the default hook in place of the one just installed.
    ASSERT_EQ(ws::WSAUnhookBlockingHook(), 0);
    ASSERT_EQ(QnfWinPostMessage(h, QNF_WM_USER, 0, 0), 1);
    std::thread peer([&] {
        std::this_thread::sleep_for(100ms);
        ws::send(server, "z", 1, 0);
    });
    char c;
    EXPECT_EQ(ws::recv(client, &c, 1, 0), 1);
    peer.join();
    EXPECT_EQ(probe.calls, 0);
    QNFMSG m;
    // The message is still in the queue after the recv has returned, which together with the zero
    // call count shows that the default hook neither dispatched nor discarded it.
    EXPECT_EQ(QnfWinPeekMessage(&m, h, 0, 0, QNF_PM_REMOVE), 1);
}

TEST_F(SocketBlocking, SendDeliversEverythingAndAcceptWaits) {
    ws::SOCKET client, server;
    Pair(&client, &server);
    // Four MiB is meant to be more than the socket buffers hold, so one blocking send has to wait
    // for room several times and still report the full length. The reader therefore needs its own
    // thread; without it the send would not return.
    std::string big(4 << 20, '\0');
    // The bytes repeat every 256 positions, because 7 is odd. A lost or misplaced piece shows up
    // in the comparison unless it shifts the data by a multiple of 256.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    std::string got;
    std::thread reader([&] {
        char buf[65536];
        int n;
        while ((n = ws::recv(server, buf, sizeof buf, 0)) > 0) got.append(buf, n);
    });
    EXPECT_EQ(ws::send(client, big.data(), static_cast<int>(big.size()), 0),
              static_cast<int>(big.size()));
    // Ends the sending direction only. The reader then gets a 0 from recv once everything has been
    // taken, leaves its loop and can be joined.
    ASSERT_EQ(ws::shutdown(client, ws::SD_SEND), 0);
    reader.join();
    EXPECT_TRUE(got == big);
    EXPECT_EQ(ws::send(client, "x", 1, 0), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAESHUTDOWN);

    uint16_t port;
    ws::SOCKET l = Listener(&port);
    // The connection comes about 50 ms later, so accept should have to wait. The thread closes its
    // own socket instead of using Keep, because the fixture's list has no lock.
    std::thread late([port] {
        std::this_thread::sleep_for(50ms);
        ws::SOCKET c = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
        sockaddr_in a = Loopback(port);
        ws::connect(c, Sa(a), sizeof a);
        ws::closesocket(c);
    });
    sockaddr_in from{};
    int fromLen = sizeof from;
    ws::SOCKET accepted = ws::accept(l, reinterpret_cast<sockaddr*>(&from), &fromLen);
    late.join();
    Keep(accepted);
    EXPECT_EQ(fromLen, static_cast<int>(sizeof from));
    EXPECT_STREQ(ws::inet_ntoa(from.sin_addr), "127.0.0.1");
}

TEST_F(SocketBlocking, NonBlockingCallsWouldBlock) {
    ws::SOCKET client, server;
    Pair(&client, &server);
    unsigned long on = 1;
    ASSERT_EQ(ws::ioctlsocket(client, ws::FIONBIO, &on), 0);
    char c;
    EXPECT_EQ(ws::recv(client, &c, 1, 0), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEWOULDBLOCK);
    // Clearing FIONBIO makes the same socket wait again: the byte is sent after about 30 ms, and
    // the recv below must return it rather than WSAEWOULDBLOCK.
    unsigned long off = 0;
    ASSERT_EQ(ws::ioctlsocket(client, ws::FIONBIO, &off), 0);
    std::thread peer([&] {
        std::this_thread::sleep_for(30ms);
        ws::send(server, "y", 1, 0);
    });
    EXPECT_EQ(ws::recv(client, &c, 1, 0), 1);  // blocking again
    peer.join();
}

// ---------------------------------------------------------------------------
// WSAAsyncSelect

constexpr unsigned kNotify = QNF_WM_USER + 5;

// Does nothing, because the tests take their notifications from the queue with a peek and do not
// dispatch them.
QNFLRESULT NullProc(QNFHWND, uint32_t, QNFWPARAM, QNFLPARAM) {
    return 0;
}

// Adds a window for the notifications and two ways of reading them: Next for something that should
// come, Notifications for collecting all that comes in a period or for proving that nothing does.
class SocketAsync : public SocketTest {
  protected:
    // The notifications for `s` that arrive within `ms`, as lParam values.
    std::vector<long> Notifications(ws::SOCKET s, int ms) {
        std::vector<long> out;
        auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            QNFMSG m;
            // The queue is emptied before the clock is looked at, so even a wait of 0 ms collects
            // what has already been posted.
            while (QnfWinPeekMessage(&m, window_, kNotify, kNotify, QNF_PM_REMOVE)) {
                EXPECT_EQ(m.wParam, static_cast<QNFWPARAM>(s));
                out.push_back(static_cast<long>(m.lParam));
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return out;
            QnfWinWaitMessageOrFd(-1, 0, static_cast<int>(left.count()));
        }
    }
    // Waits until one notification arrives (or `ms` pass).
    std::vector<long> Next(ws::SOCKET s, int ms = 2000) {
        // Takes one notification and leaves later ones in the queue. If the time runs out the
        // result is empty and so differs from the expected list.
        auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        QNFMSG m;
        while (Clock::now() < deadline) {
            if (QnfWinPeekMessage(&m, window_, kNotify, kNotify, QNF_PM_REMOVE)) {
                EXPECT_EQ(m.wParam, static_cast<QNFWPARAM>(s));
                return {static_cast<long>(m.lParam)};
            }
            QnfWinWaitMessageOrFd(-1, 0, 20);
        }
        return {};
    }
    void SetUp() override {
        // The base has to go first: it starts the library, and the window made afterwards is
        // recorded for its TearDown.
        SocketTest::SetUp();
        window_ = Window(NullProc, nullptr);
    }
    QNFHWND window_ = nullptr;
};

// Turns a braced list into a vector. The parentheses of the call also keep commas in the list from
// being taken as separate arguments by the test macros.
std::vector<long> Events(std::initializer_list<long> e) {
    return e;
}

TEST_F(SocketAsync, ReadIsPostedOncePerRecvAndCloseAtTheEnd) {
    ws::SOCKET client, server;
    Pair(&client, &server);
    ASSERT_EQ(ws::WSAAsyncSelect(client, window_, kNotify, ws::FD_READ | ws::FD_CLOSE), 0);
    char buf[16];
    EXPECT_EQ(ws::recv(client, buf, 1, 0), ws::SOCKET_ERROR);  // now non-blocking
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEWOULDBLOCK);
    unsigned long off = 0;
    // While notifications are on, the socket must stay non-blocking, so switching it back is
    // refused with WSAEINVAL.
    EXPECT_EQ(ws::ioctlsocket(client, ws::FIONBIO, &off), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEINVAL);
    Notifications(client, 50);  // nothing to read yet; drops what the probe recv re-armed

    ASSERT_EQ(ws::send(server, "0123456789", 10, 0), 10);
    EXPECT_EQ(Next(client), Events({ws::FD_READ}));
    ASSERT_EQ(ws::send(server, "ab", 2, 0), 2);
    EXPECT_TRUE(Notifications(client, 100).empty());  // not again before a recv

    // Twelve bytes have been sent by now. Taking 4 leaves 8, so this recv arms the notification
    // again and it is posted at once; the next recv takes the 8 and nothing follows.
    ASSERT_EQ(ws::recv(client, buf, 4, 0), 4);
    EXPECT_EQ(Next(client), Events({ws::FD_READ}));  // data remains
    ASSERT_EQ(ws::recv(client, buf, sizeof buf, 0), 8);
    EXPECT_TRUE(Notifications(client, 100).empty());

    Close(server);
    // The event is in the low word of lParam and the error in the high word, so an orderly close
    // with error 0 equals plain FD_CLOSE.
    EXPECT_EQ(Next(client), Events({ws::WSAMAKESELECTREPLY(ws::FD_CLOSE, 0)}));
    EXPECT_EQ(ws::recv(client, buf, sizeof buf, 0), 0);
    EXPECT_TRUE(Notifications(client, 100).empty());
}

// A recv that takes the bytes while the watcher is still looking at the
// socket re-arms the read notification all the same: bytes that come later
// must be reported, or a reader driven by notifications waits for ever.
TEST_F(SocketAsync, ReadTakenWhileTheWatcherLooksStaysArmed) {
    ws::SOCKET client, server;
    Pair(&client, &server);
    ASSERT_EQ(ws::WSAAsyncSelect(client, window_, kNotify, ws::FD_READ | ws::FD_CLOSE), 0);
    // Another socket's reads keep the socket table busy, so that the watcher
    // often waits a moment between its poll and its look at the socket.
    ws::SOCKET otherClient, otherServer;
    Pair(&otherClient, &otherServer);
    unsigned long on = 1;
    // The other socket is made non-blocking because nothing is ever sent to it. A blocking recv
    // would hang, and the noise thread could not see its stop request.
    ASSERT_EQ(ws::ioctlsocket(otherClient, ws::FIONBIO, &on), 0);
    // A jthread asks for the stop and joins when it goes out of scope, so a failed ASSERT in the
    // loop below also ends the thread properly.
    std::jthread noise([otherClient](std::stop_token stop) {
        char b;
        while (!stop.stop_requested()) ws::recv(otherClient, &b, 1, 0);
    });
    char c;
    // The overlap being looked for is a matter of timing and a single try could easily miss it,
    // hence the many rounds.
    for (int round = 0; round < 3000; ++round) {
        ASSERT_EQ(ws::send(server, "x", 1, 0), 1);
        // Woken by the same arrival as the watcher, and taken at once.
        pollfd ready{static_cast<int>(client), POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 2000), 1);
        ASSERT_EQ(ws::recv(client, &c, 1, 0), 1);
        // The notification for x may or may not have been posted before the recv took the byte.
        // Either is fine, so whatever is there is dropped, and the check is made on y.
        Notifications(client, 0);
        ASSERT_EQ(ws::send(server, "y", 1, 0), 1);
        ASSERT_EQ(Next(client), Events({ws::FD_READ})) << "round " << round;
        // Empties the socket and arms the notification again, so that the next round starts from
        // the same state.
        ASSERT_EQ(ws::recv(client, &c, 1, 0), 1);
    }
}

TEST_F(SocketAsync, CloseWaitsUntilBufferedDataIsRead) {
    ws::SOCKET client, server;
    Pair(&client, &server);
    // Both the data and the close happen before notifications are asked for, so they have to be
    // found from the state of the socket. The read is reported first, and the close is held back
    // until the recv has emptied the buffer.
    ASSERT_EQ(ws::send(server, "tail", 4, 0), 4);
    Close(server);
    ASSERT_EQ(ws::WSAAsyncSelect(client, window_, kNotify, ws::FD_READ | ws::FD_CLOSE), 0);
    EXPECT_EQ(Next(client), Events({ws::FD_READ}));
    EXPECT_TRUE(Notifications(client, 50).empty());
    char buf[8];
    ASSERT_EQ(ws::recv(client, buf, sizeof buf, 0), 4);
    EXPECT_EQ(Next(client), Events({ws::FD_CLOSE}));
}

TEST_F(SocketAsync, WriteIsPostedAgainOnlyAfterWouldBlock) {
    ws::SOCKET client, server;
    Pair(&client, &server);
    ASSERT_EQ(ws::WSAAsyncSelect(client, window_, kNotify, ws::FD_WRITE), 0);
    // A connected socket counts as writable at once, so the first FD_WRITE comes without any send.
    // After a send that succeeds no further one is posted.
    EXPECT_EQ(Next(client), Events({ws::FD_WRITE}));
    ASSERT_EQ(ws::send(client, "x", 1, 0), 1);
    EXPECT_TRUE(Notifications(client, 100).empty());

    std::vector<char> block(65536, 'b');
    int result = 0;
    long total = 0;
    // The server reads nothing meanwhile, so the buffers on both sides fill up until a send
    // reports WSAEWOULDBLOCK. That failure is what arms the next FD_WRITE.
    while ((result = ws::send(client, block.data(), static_cast<int>(block.size()), 0)) > 0)
        total += result;
    ASSERT_EQ(ws::WSAGetLastError(), ws::WSAEWOULDBLOCK);
    EXPECT_TRUE(Notifications(client, 50).empty());  // still full

    std::vector<char> sink(1 << 20);
    long drained = 0;
    // The extra 1 is the single byte sent before the loop. Reading exactly what was sent matters,
    // since the server socket is blocking and a further recv would wait for ever.
    while (drained < total + 1) {
        int n = ws::recv(server, sink.data(), static_cast<int>(sink.size()), 0);
        ASSERT_GT(n, 0);
        drained += n;
    }
    EXPECT_EQ(Next(client), Events({ws::FD_WRITE}));
}

TEST_F(SocketAsync, ConnectReportsItsOutcome) {
    uint16_t port;
    ws::SOCKET l = Listener(&port);
    const struct {
        uint16_t port;
        int error;
    } cases[] = {{port, 0}, {ClosedPort(), ws::WSAECONNREFUSED}};
    // The handshake completes without an accept, so the listener needs no further attention. The
    // first case must give FD_CONNECT and then FD_WRITE; the refused one gives FD_CONNECT alone,
    // with the error in the high word.
    for (const auto& c : cases) {
        ws::SOCKET s = Keep(ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0));
        ASSERT_EQ(ws::WSAAsyncSelect(s, window_, kNotify, ws::FD_CONNECT | ws::FD_WRITE), 0);
        EXPECT_TRUE(Notifications(s, 30).empty()) << "nothing before the connect";
        sockaddr_in a = Loopback(c.port);
        EXPECT_EQ(ws::connect(s, Sa(a), sizeof a), ws::SOCKET_ERROR);
        EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEWOULDBLOCK);
        // Collects for the whole 200 ms instead of stopping at the first, because the number and
        // order of the notifications are checked as well.
        std::vector<long> got = Notifications(s, 200);
        ASSERT_FALSE(got.empty()) << c.port;
        EXPECT_EQ(got[0], ws::WSAMAKESELECTREPLY(ws::FD_CONNECT, c.error));
        if (c.error == 0)
            EXPECT_EQ(got, Events({ws::FD_CONNECT, ws::FD_WRITE}));
        else
            EXPECT_EQ(got.size(), 1u);
        Close(s);
    }
    Close(l);
}

TEST_F(SocketAsync, AcceptIsPostedAndRearmedByAccept) {
    uint16_t port;
    ws::SOCKET l = Listener(&port);
    ASSERT_EQ(ws::WSAAsyncSelect(l, window_, kNotify, ws::FD_ACCEPT), 0);
    sockaddr_in a = Loopback(port);
    ws::SOCKET c1 = Keep(ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0));
    ws::SOCKET c2 = Keep(ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0));
    // Both blocking connects finish before any accept, the listener's queue of 8 having room for
    // them. Two connections then wait, yet one FD_ACCEPT is posted until an accept arms it again.
    ASSERT_EQ(ws::connect(c1, Sa(a), sizeof a), 0);
    ASSERT_EQ(ws::connect(c2, Sa(a), sizeof a), 0);
    EXPECT_EQ(Next(l), Events({ws::FD_ACCEPT}));
    EXPECT_TRUE(Notifications(l, 50).empty());
    Keep(ws::accept(l, nullptr, nullptr));
    EXPECT_EQ(Next(l), Events({ws::FD_ACCEPT}));  // the second one waits
    Keep(ws::accept(l, nullptr, nullptr));
    EXPECT_TRUE(Notifications(l, 50).empty());
    // An event mask of zero ends the watching. The third connection below does arrive, but no
    // message tells of it.
    ASSERT_EQ(ws::WSAAsyncSelect(l, window_, kNotify, 0), 0);  // cancelled
    ws::SOCKET c3 = Keep(ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0));
    ASSERT_EQ(ws::connect(c3, Sa(a), sizeof a), 0);
    EXPECT_TRUE(Notifications(l, 50).empty());
}

// ---------------------------------------------------------------------------
// Name resolution

using SocketResolve = SocketTest;

TEST_F(SocketResolve, LocalhostFromTwoThreadsAtOnce) {
    // The worker reports through a flag, which the test reads after the join. Each thread resolves
    // its own name 50 times while the other is doing the same.
    auto resolveMany = [](const char* name, bool* ok) {
        *ok = true;
        hostent* first = nullptr;
        for (int i = 0; i < 50; ++i) {
            hostent* h = ws::gethostbyname(name);
            if (h == nullptr || h->h_addrtype != ws::AF_INET || h->h_length != 4 ||
                h->h_addr_list[0] == nullptr) {
                *ok = false;
                return;
            }
            in_addr a;
            std::memcpy(&a, h->h_addr_list[0], 4);
            if (std::strcmp(ws::inet_ntoa(a), "127.0.0.1") != 0) *ok = false;
            if (first == nullptr) first = h;
            // The same pointer comes back on every call in one thread, so a caller that wants to
            // keep an address has to copy it before the next lookup.
            if (h != first) *ok = false;  // the thread's own record, reused
        }
    };
    bool okA = false, okB = false;
    std::thread a(resolveMany, "localhost", &okA);
    std::thread b(resolveMany, "127.0.0.1", &okB);
    a.join();
    b.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
    EXPECT_EQ(ws::gethostbyname(nullptr), nullptr);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEFAULT);
}

// ---------------------------------------------------------------------------
// IPv6: sockaddr_in6 records carry Winsock's family number both ways.

sockaddr_in6 Ipv6Loopback(uint16_t port) {
    sockaddr_in6 a{};
    a.sin6_family = ws::AF_INET6;
    a.sin6_port = ws::htons(port);
    a.sin6_addr = in6addr_loopback;
    return a;
}

TEST_F(SocketTest, Ipv6ConnectAcceptAndNames) {
    ws::SOCKET listener = Keep(ws::socket(ws::AF_INET6, ws::SOCK_STREAM, 0));
    sockaddr_in6 a = Ipv6Loopback(0);
    ASSERT_EQ(ws::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(ws::listen(listener, 1), 0);
    int length = sizeof a;
    // The record used for the bind is overwritten with the real port, and the client connects with
    // it below. The family must come back as Winsock's number.
    ASSERT_EQ(ws::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length), 0);
    EXPECT_EQ(a.sin6_family, ws::AF_INET6);
    EXPECT_EQ(length, static_cast<int>(sizeof a));

    ws::SOCKET client = Keep(ws::socket(ws::AF_INET6, ws::SOCK_STREAM, 0));
    ASSERT_EQ(ws::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0)
        << ws::WSAGetLastError();
    sockaddr_in6 from{};
    length = sizeof from;
    ws::SOCKET accepted = Keep(ws::accept(listener, reinterpret_cast<sockaddr*>(&from), &length));
    EXPECT_EQ(from.sin6_family, ws::AF_INET6);
    sockaddr_in6 peer{};
    length = sizeof peer;
    ASSERT_EQ(ws::getpeername(client, reinterpret_cast<sockaddr*>(&peer), &length), 0);
    EXPECT_EQ(peer.sin6_family, ws::AF_INET6);
    EXPECT_EQ(peer.sin6_port, a.sin6_port);
    char text[64];
    ASSERT_NE(ws::inet_ntop(ws::AF_INET6, &peer.sin6_addr, text, sizeof text), nullptr);
    EXPECT_STREQ(text, "::1");
    EXPECT_EQ(ws::send(client, "x", 1, 0), 1);
    char byte = 0;
    EXPECT_EQ(ws::recv(accepted, &byte, 1, 0), 1);

    // A record too short for IPv6, and an unknown family, are refused.
    EXPECT_EQ(ws::connect(client, reinterpret_cast<sockaddr*>(&a), 16), ws::SOCKET_ERROR);
    // The length of 16 is that of an IPv4 record, while sockaddr_in6 takes 28 bytes. It is turned
    // down as WSAEFAULT before the state of the connected socket plays a part.
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEFAULT);
    EXPECT_EQ(ws::socket(99, ws::SOCK_STREAM, 0), ws::INVALID_SOCKET);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEAFNOSUPPORT);
    EXPECT_EQ(ws::inet_ntop(99, &peer.sin6_addr, text, sizeof text), nullptr);
    // The text ::1 needs 4 bytes with its terminator, so a buffer of 3 is too small.
    EXPECT_EQ(ws::inet_ntop(ws::AF_INET6, &peer.sin6_addr, text, 3), nullptr);
}

TEST_F(SocketResolve, AddressInfoOfBothFamilies) {
    struct Case {
        const char* name;
        int hintFamily;
        int family;
        const char* text;
    } cases[] = {
        {"::1", AF_UNSPEC, ws::AF_INET6, "::1"},
        {"127.0.0.1", AF_UNSPEC, ws::AF_INET, "127.0.0.1"},
        {"localhost", ws::AF_INET, ws::AF_INET, "127.0.0.1"},
    };
    // For localhost the hint asks for IPv4, because the name may also stand for ::1 and the first
    // entry would then depend on the host's settings.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ws::ADDRINFOA hints{};
        hints.ai_family = c.hintFamily;
        hints.ai_socktype = ws::SOCK_STREAM;
        ws::ADDRINFOA* list = nullptr;
        ASSERT_EQ(ws::getaddrinfo(c.name, "21", &hints, &list), 0);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->ai_family, c.family);
        EXPECT_EQ(list->ai_addr->sa_family, c.family);
        char text[64];
        // The address lies at a different place in the two record types, so the family decides
        // which one is read.
        const void* address = c.family == ws::AF_INET6
                                  ? static_cast<const void*>(
                                        &reinterpret_cast<sockaddr_in6*>(list->ai_addr)->sin6_addr)
                                  : static_cast<const void*>(
                                        &reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr);
        ASSERT_NE(ws::inet_ntop(c.family, address, text, sizeof text), nullptr);
        EXPECT_STREQ(text, c.text);
        // The port has the same offset in sockaddr_in and sockaddr_in6, so the IPv4 view serves
        // for both. The service text 21 must arrive as that number in network order.
        EXPECT_EQ(ws::ntohs(reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_port), 21);
        ws::freeaddrinfo(list);
    }
    ws::ADDRINFOA* list = nullptr;
    ws::ADDRINFOA hints{};
    hints.ai_family = ws::AF_INET6;
    // An IPv4 literal cannot satisfy a hint for IPv6, and after the failure the list pointer is
    // still null.
    EXPECT_NE(ws::getaddrinfo("127.0.0.1", nullptr, &hints, &list), 0) << "no IPv6 address";
    EXPECT_EQ(list, nullptr);
    // The top-level name invalid is reserved and does not resolve, so the result does not depend
    // on the network in use.
    EXPECT_EQ(ws::getaddrinfo("no-such-host.invalid", nullptr, nullptr, &list),
              ws::WSAHOST_NOT_FOUND);
    hints.ai_family = 99;
    EXPECT_EQ(ws::getaddrinfo("::1", nullptr, &hints, &list), ws::WSAEAFNOSUPPORT);
    EXPECT_EQ(ws::getaddrinfo("::1", nullptr, nullptr, nullptr), ws::WSAEINVAL);
}

}  // namespace
}  // namespace qnf::test
