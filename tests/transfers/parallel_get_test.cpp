// One file over several connections against the fake server: the ranges each connection
// asks for, the server's limit on sessions, REST refused, a broken range fetched again,
// cancel and resume, a file that changes length, and one connection meaning no change.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/parallel_get_fixture.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

// Four connections, four ranges of 1 MiB: the client's own connection reads from the start
// without REST, each extra session sends REST at its range and closes its data connection
// at the range's end (the server answers 426), and the sessions stay logged in for the
// next transfer.
TEST_F(ParallelGetTest, FourConnectionsFetchFourExactRanges) {
    const std::string data = Pattern(4 * kMiB);
    Serve(data);
    // The data flows once every session has asked for its range, so that none finds its
    // range taken.
    Handler paced = ToHandler(Paced(data, Millis(20)));
    auto arrivals = std::make_shared<RetrArrivals>();
    server.On("RETR", [paced, arrivals](FakeFtpConnection& connection, const std::string& line) {
        arrivals->Arrive();
        arrivals->WaitFor(4);
        paced(connection, line);
    });
    HCLIENT h = Client(4);
    ASSERT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", 0), 0) << LastError();
    EXPECT_EQ(Contents(), data);
    EXPECT_EQ(server.Connections(), 4);
    EXPECT_EQ(RestOffsets(),
              (std::multiset<std::string>{"REST 1048576", "REST 2097152", "REST 3145728"}));
    Lines own = server.Commands(0);
    EXPECT_TRUE(WithPrefix(own, "REST ").empty());
    EXPECT_EQ(WithPrefix(own, "RETR "), (std::vector<std::string>{"RETR file.bin"}));
    // The extra sessions log in as the client did and take its type.
    for (int i = 1; i < 4; ++i) {
        Lines commands = server.Commands(i);
        ASSERT_GE(commands.size(), 3u);
        EXPECT_EQ(commands[0], "USER bob");
        EXPECT_EQ(commands[1], "PASS secret");
        EXPECT_EQ(WithPrefix(commands, "TYPE "), (std::vector<std::string>{"TYPE I"}));
        EXPECT_EQ(WithPrefix(commands, "RETR ").size(), 1u);
    }

    FTPTRANSFERSTATUSEX status;
    ASSERT_TRUE(FtpGetTransferStatusExA(h, &status));
    EXPECT_EQ(status.qwBytesTotal, data.size());
    EXPECT_EQ(status.qwBytesCopied, data.size());

    // The second transfer logs in nowhere: the sessions were in step after their 426.
    fs::remove(target);
    ASSERT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", 0), 0) << LastError();
    EXPECT_EQ(Contents(), data);
    EXPECT_EQ(server.Connections(), 4);
    DisconnectAll(h);
}

// The protocol log of a client takes its extra sessions' lines too, each under the session's
// own handle: what every connection sent, as the server received it, secrets masked.
struct SharedLog {
    std::mutex lock;
    std::map<HCLIENT, Lines> commands;  // per handle, in the order sent
    static void Record(HCLIENT h, UINT kind, LPCSTR line, DWORD_PTR param) {
        auto* log = reinterpret_cast<SharedLog*>(param);
        std::lock_guard<std::mutex> guard(log->lock);
        if (kind == FTP_PROTOCOL_COMMAND) log->commands[h].push_back(line);
    }
};

TEST_F(ParallelGetTest, ExtraSessionsWriteToTheClientsProtocolLog) {
    const std::string data = Pattern(4 * kMiB);
    Serve(data);
    Handler paced = ToHandler(Paced(data, Millis(8)));
    server.On("RETR", [this, paced](FakeFtpConnection& connection, const std::string& line) {
        server.WaitForConnections(3);
        paced(connection, line);
    });
    HCLIENT h = Client(3);
    SharedLog log;
    ASSERT_EQ(FtpSetProtocolLog(h, SharedLog::Record, reinterpret_cast<DWORD_PTR>(&log)), 0);
    ASSERT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", 0), 0) << LastError();
    EXPECT_EQ(Contents(), data);
    DisconnectAll(h);
    ASSERT_EQ(server.Connections(), 3);
    std::multiset<Lines> logged, received;
    for (auto& [handle, commands] : log.commands) {
        if (handle == h) continue;  // its own began after the login
        logged.insert(commands);
    }
    for (int i = 1; i < 3; ++i) {
        Lines commands = server.Commands(i);
        for (std::string& line : commands)
            if (line.rfind("PASS ", 0) == 0) line = "PASS ****";
        // A session's goodbye is not logged: it may go out after the client is released.
        if (!commands.empty() && commands.back() == "QUIT") commands.pop_back();
        received.insert(commands);
    }
    EXPECT_EQ(logged, received);
    EXPECT_EQ(log.commands.size(), 3u);
}

// The same over explicit TLS: each extra session makes its own TLS session and protects its
// data connections.
TEST_F(ParallelGetTest, ExtraSessionsOverTls) {
    Use(Channel::kExplicitTls);
    const std::string data = Pattern(3 * kMiB);
    Serve(data);
    // Each session fetches a range: one that logged in late would find none left to ask
    // for, and would never protect a data connection.
    Handler paced = ToHandler(Paced(data));
    auto arrivals = std::make_shared<RetrArrivals>();
    server.On("RETR", [paced, arrivals](FakeFtpConnection& connection, const std::string& line) {
        arrivals->Arrive();
        arrivals->WaitFor(3);
        paced(connection, line);
    });
    HCLIENT h = Client(3);
    ASSERT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", 0), 0) << LastError();
    EXPECT_EQ(Contents(), data);
    EXPECT_EQ(server.Connections(), 3);
    for (int i = 1; i < 3; ++i) {
        Lines commands = server.Commands(i);
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands[0], "AUTH TLS-P");
        EXPECT_FALSE(WithPrefix(commands, "PROT P").empty());
    }
    DisconnectAll(h);
}

// The second and third extra sessions are refused at the greeting: the transfer goes on
// over the two there are, and the next transfer asks for no more than two.
TEST_F(ParallelGetTest, RefusedSessionsLeaveTheTransferWhole) {
    const std::string data = Pattern(4 * kMiB);
    Serve(data);
    server.NextConnection();
    server.NextConnection().Greet("421 Too many connections (2) from this IP").Close();
    server.NextConnection().Greet("421 Too many connections (2) from this IP").Close();
    HCLIENT h = Client(4);
    ASSERT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", 0), 0) << LastError();
    EXPECT_EQ(Contents(), data);
    EXPECT_EQ(server.Connections(), 4);

    fs::remove(target);
    ASSERT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", 0), 0) << LastError();
    EXPECT_EQ(Contents(), data);
    EXPECT_EQ(server.Connections(), 4);  // the session that got in is used again
    DisconnectAll(h);
}

// The extra sessions connect one greeting after another: a server whose new sessions take
// one lock in turn, and back off for long when they find it taken, never gets two at once.
// The first extra session is greeted late; no other has connected by then.
TEST_F(ParallelGetTest, ExtraSessionsConnectOneGreetingAtATime) {
    const std::string data = Pattern(4 * kMiB);
    Serve(data, Millis(10));
    std::atomic<int> connectedAtGreeting{0};
    server.NextConnection()
        .Silence(Millis(300))
        .Do([&](FakeFtpConnection&) { connectedAtGreeting = server.Connections(); })
        .Greet("220 Ready.");
    HCLIENT h = Client(4);
    ASSERT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", 0), 0) << LastError();
    EXPECT_EQ(Contents(), data);
    EXPECT_EQ(connectedAtGreeting, 2) << "the client's own connection and this one only";
    EXPECT_EQ(server.Connections(), 4);
    DisconnectAll(h);
}

// A server without REST gets one stream: the client's own connection reads the whole file.
TEST_F(ParallelGetTest, RestRefusedMeansOneStream) {
    const std::string data = Pattern(3 * kMiB);
    Serve(data);
    server.On("REST", "502 REST not implemented.");
    HCLIENT h = Client(3);
    ASSERT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", 0), 0) << LastError();
    EXPECT_EQ(Contents(), data);
    Lines own = server.Commands(0);
    EXPECT_EQ(WithPrefix(own, "RETR "), (std::vector<std::string>{"RETR file.bin"}));
    EXPECT_TRUE(WithPrefix(own, "REST ").empty());
    for (int i = 1; i < server.Connections(); ++i)
        EXPECT_TRUE(WithPrefix(server.Commands(i), "RETR ").empty()) << "connection " << i;
    DisconnectAll(h);
}

// The first RETR's data connection is reset after 256 KiB: its range is fetched again, and
// the file is whole.
TEST_F(ParallelGetTest, ResetRangeIsFetchedAgain) {
    const std::string data = Pattern(4 * kMiB);
    Serve(data);
    server.Once("RETR", Download{.chunks = {data.substr(0, 256 * 1024)},
                                 .end = DataEnd::kReset,
                                 .done = "426 Connection reset."});
    HCLIENT h = Client(4);
    ASSERT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", 0), 0) << LastError();
    EXPECT_EQ(Contents(), data);
    // The broken range is fetched again either by a RETR of its own or by the
    // connection whose range ends where it starts, reading straight on: both
    // are right, so only the whole file tells.
    std::size_t retrs = 0;
    for (int i = 0; i < server.Connections(); ++i)
        retrs += WithPrefix(server.Commands(i), "RETR ").size();
    EXPECT_GE(retrs, 4u);
    DisconnectAll(h, false);
}

void CancelOnProgress(HCLIENT h, UINT, DWORD, DWORD_PTR) {
    FTPTRANSFERSTATUSEX status;
    if (FtpGetTransferStatusExA(h, &status) && status.qwBytesCopied > 0) FtpCancel(h);
}

// A cancel stops every connection and leaves a record of the ranges done; the call with
// FTP_PARALLEL_RESUME fetches only the rest, and the file is whole.
TEST_F(ParallelGetTest, CancelThenResume) {
    const std::string data = Pattern(4 * kMiB);
    Serve(data, Millis(10));
    HCLIENT h = Client(4);
    ASSERT_EQ(FtpRegisterEvent(h, FTP_EVENT_PROGRESS, CancelOnProgress, 0), 0);
    EXPECT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", 0), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_CANCELED));
    EXPECT_TRUE(fs::exists(target + ".qnfpart"));
    EXPECT_NE(Contents(), data);

    ASSERT_EQ(FtpRegisterEvent(h, FTP_EVENT_PROGRESS, nullptr, 0), 0);
    Serve(data, Millis(0));
    ASSERT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", FTP_PARALLEL_RESUME), 0)
        << LastError();
    EXPECT_EQ(Contents(), data);
    EXPECT_FALSE(fs::exists(target + ".qnfpart"));
    DisconnectAll(h);
}

// The client's own connection has fetched all it can and waits for the others, which are
// slow: a cancel from its second progress event (a second later) is taken, stops every
// connection, raises the cancel event once, and leaves the client and its sessions usable.
struct CancelWhileWaiting {
    int progress = 0;
    int cancels = 0;
    INT result = 1;
    static void OnProgress(HCLIENT h, UINT, DWORD, DWORD_PTR param) {
        auto* self = reinterpret_cast<CancelWhileWaiting*>(param);
        if (++self->progress == 2) self->result = FtpCancel(h);
    }
    static void OnCancel(HCLIENT, UINT, DWORD, DWORD_PTR param) {
        ++reinterpret_cast<CancelWhileWaiting*>(param)->cancels;
    }
};

TEST_F(ParallelGetTest, CancelWhileWaitingForTheOthers) {
    const std::string data = Pattern(4 * kMiB);
    Serve(data);
    Handler fast = ToHandler(Paced(data, Millis(0)));
    Handler slow = ToHandler(Paced(data, Millis(250)));
    // The own connection's bytes flow once the other three have asked for their ranges.
    auto arrivals = std::make_shared<RetrArrivals>();
    server.On("RETR",
              [fast, slow, arrivals](FakeFtpConnection& connection, const std::string& line) {
                  if (connection.index() != 0) {
                      arrivals->Arrive();
                      slow(connection, line);
                  } else {
                      arrivals->WaitFor(3);
                      fast(connection, line);
                  }
              });
    HCLIENT h = Client(4);
    CancelWhileWaiting seen;
    auto param = reinterpret_cast<DWORD_PTR>(&seen);
    ASSERT_EQ(FtpRegisterEvent(h, FTP_EVENT_PROGRESS, CancelWhileWaiting::OnProgress, param), 0);
    ASSERT_EQ(FtpRegisterEvent(h, FTP_EVENT_CANCEL, CancelWhileWaiting::OnCancel, param), 0);
    EXPECT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", 0), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_CANCELED));
    EXPECT_EQ(seen.result, 0);
    EXPECT_EQ(seen.cancels, 1);
    // The others stopped short of their ranges' ends: the call waited for them.
    EXPECT_TRUE(fs::exists(target + ".qnfpart"));
    EXPECT_NE(Contents(), data);
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);

    ASSERT_EQ(FtpRegisterEvent(h, FTP_EVENT_PROGRESS, nullptr, 0), 0);
    Serve(data, Millis(0));
    ASSERT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", FTP_PARALLEL_RESUME), 0)
        << LastError();
    EXPECT_EQ(Contents(), data);
    EXPECT_EQ(server.Connections(), 4);
    DisconnectAll(h);
}

// SIZE says 4 MiB, the server then sends a file of another length: the call fails with
// ERROR_FTP_FILECHANGED, not with a file that reads as complete.
TEST_F(ParallelGetTest, LengthChangedAfterSizeFails) {
    const std::size_t lengths[] = {3 * kMiB, 5 * kMiB};
    for (std::size_t length : lengths) {
        SCOPED_TRACE(length);
        server.On("SIZE", "213 " + std::to_string(4 * kMiB));
        server.On("RETR", Paced(Pattern(length), Millis(1)));
        HCLIENT h = Client(4);
        EXPECT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", 0), FTP_ERROR);
        EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_FILECHANGED));
        FtpDisconnect(h);
    }
}

// One connection is FtpGetFile exactly: the same commands, and no other connection; small
// files and a text type are one stream too.
TEST_F(ParallelGetTest, OneConnectionIsTodaysDownload) {
    const std::string data = Pattern(3 * kMiB);
    Serve(data, Millis(0));
    HCLIENT h = Client(1);
    ASSERT_EQ(FtpGetFileA(h, target.c_str(), "file.bin", 0), 0);
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect(0));
    Lines plain = server.Commands(0);

    h = Client(1);
    ASSERT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", 0), 0);
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect(1));
    EXPECT_EQ(server.Commands(1), plain);
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_EQ(Contents(), data);

    const std::string small = Pattern(100000);
    Serve(small, Millis(0));
    h = Client(4);
    ASSERT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", 0), 0);
    EXPECT_EQ(Contents(), small);
    EXPECT_EQ(server.Connections(), 3);
    FtpDisconnect(h);
}

TEST_F(ParallelGetTest, ConnectionCountIsChecked) {
    HCLIENT h = Login();
    EXPECT_EQ(FtpGetTransferConnections(h), 1);
    EXPECT_EQ(FtpSetTransferConnections(h, 0), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    EXPECT_EQ(FtpSetTransferConnections(h, FTP_MAX_TRANSFER_CONNECTIONS + 1), FTP_ERROR);
    EXPECT_EQ(FtpSetTransferConnections(h, FTP_MAX_TRANSFER_CONNECTIONS), 0);
    EXPECT_EQ(FtpGetTransferConnections(h), FTP_MAX_TRANSFER_CONNECTIONS);
    EXPECT_EQ(FtpGetTransferConnections(INVALID_CLIENT), FTP_ERROR);
    FtpDisconnect(h);
}

}  // namespace
}  // namespace qnf::test
