// Many files over several sessions against the fake server: every file once, in the
// directory of the call, both directions; the first failure ends the call; one connection
// sends what it always sent.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/portable.h"
#include "support/stream_fixture.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

std::string UnixFile(const std::string& name, bool directory = false) {
    return std::string(directory ? "drwxr-xr-x" : "-rw-r--r--") +
           "    1 1000     1000           12 Jan 02  2019 " + name;
}

// RETR answers with "data of NAME", after a pause so that the sessions overlap; a name
// in `refused` gets a 550.
Handler ServeFiles(std::vector<std::string> refused = {}) {
    return [refused](FakeFtpConnection& conn, const std::string& line) {
        std::string name = line.substr(5);
        if (std::find(refused.begin(), refused.end(), name) != refused.end()) {
            conn.Reply("550 Permission denied.");
            return;
        }
        conn.Reply("150 Opening BINARY mode data connection.");
        conn.OpenData();
        conn.Pause(Millis(20));
        conn.SendData("data of " + name);
        conn.CloseData();
        conn.Reply("226 Transfer complete.");
    };
}

class PooledFilesTest : public StreamTest {
  protected:
    void SetUp() override {
        StreamTest::SetUp();
        dir = MakeTempDirectory("qnf-pooled");
        ASSERT_FALSE(dir.empty());
        server.On("SIZE", "550 No SIZE here");
        server.On("STAT", "502 No STAT");
        server.On("RETR", ServeFiles());
        std::string listing = UnixFile("sub", true) + "\r\n";
        for (const auto& name : names) listing += UnixFile(name) + "\r\n";
        server.On("LIST", Download{.chunks = {listing}});
    }
    void TearDown() override {
        fs::remove_all(dir);
        StreamTest::TearDown();
    }

    HCLIENT Client(UINT connections) {
        HCLIENT h = Login();
        EXPECT_EQ(FtpSetTransferConnections(h, connections), 0);
        return h;
    }

    static std::optional<std::string> Contents(const std::string& path) {
        std::ifstream in(Utf8Path(path), std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // How often each argument of `verb` was sent, over every connection; and by how many
    // connections.
    std::map<std::string, int> Sent(const std::string& verb, int* connections = nullptr) const {
        std::map<std::string, int> count;
        if (connections != nullptr) *connections = 0;
        for (int i = 0; i < server.Connections(); ++i) {
            bool any = false;
            for (const auto& line : server.Commands(i))
                if (line.rfind(verb + " ", 0) == 0) {
                    ++count[line.substr(verb.size() + 1)];
                    any = true;
                }
            if (connections != nullptr && any) ++*connections;
        }
        return count;
    }

    const std::vector<std::string> names = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8"};
    std::string dir;
};

// Eight files over three sessions, opened while the listing is read: each file is fetched
// once, by whichever session was free, into the local directory; the client's own session
// is back where it was.
TEST_F(PooledFilesTest, DownloadsEveryFileOnceOverThreeSessions) {
    server.Once("PWD", "257 \"/home/bob\" is the current directory");
    HCLIENT h = Client(3);
    ASSERT_EQ(FtpGetMultipleFilesA(h, dir.c_str(), "/pub", nullptr), 0) << LastError();
    for (const auto& name : names) EXPECT_EQ(Contents(dir + "/" + name), "data of " + name);
    int connections = 0;
    std::map<std::string, int> fetched = Sent("RETR", &connections);
    EXPECT_EQ(fetched.size(), names.size());
    for (const auto& [name, times] : fetched) EXPECT_EQ(times, 1) << name;
    EXPECT_EQ(connections, 3);
    EXPECT_EQ(server.Connections(), 3);
    // The extra sessions work where the call is, and take each length from the listing.
    for (int i = 1; i < 3; ++i) {
        Lines commands = server.Commands(i);
        EXPECT_NE(std::find(commands.begin(), commands.end(), "CWD /"), commands.end());
        EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                                [](const std::string& l) { return l.rfind("SIZE", 0) == 0; }),
                  0);
    }
    Lines own = server.Commands(0);
    auto list = std::find(own.begin(), own.end(), "LIST");
    ASSERT_NE(list, own.end());
    EXPECT_NE(std::find(list, own.end(), "CWD /home/bob"), own.end());
    FtpDisconnect(h);
}

// Every file raises its events on the client, whichever session copied it, on the caller's
// thread: the start event with the status naming that file, then a progress event.
struct FileEvents {
    std::map<std::string, std::vector<UINT>> seen;  // remote name: events in order
    int otherThread = 0;
    std::thread::id caller = std::this_thread::get_id();
    static void Record(HCLIENT h, UINT event, DWORD, DWORD_PTR param) {
        auto* self = reinterpret_cast<FileEvents*>(param);
        if (std::this_thread::get_id() != self->caller) ++self->otherThread;
        FTPTRANSFERSTATUSEX status;
        if (FtpGetTransferStatusExA(h, &status)) {
            std::string remote = status.szRemoteFile;
            self->seen[remote.substr(remote.rfind('/') + 1)].push_back(event);
        }
    }
};

TEST_F(PooledFilesTest, EveryFileRaisesItsEventsOnTheCaller) {
    for (bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "put" : "get");
        if (upload) {
            for (const auto& name : names) std::ofstream(dir + "/" + name) << "up " + name;
            server.On("STOR", Upload{});
        }
        HCLIENT h = Client(3);
        FileEvents events;
        auto param = reinterpret_cast<DWORD_PTR>(&events);
        const UINT start = upload ? FTP_EVENT_PUTFILE : FTP_EVENT_GETFILE;
        ASSERT_EQ(FtpRegisterEvent(h, start, FileEvents::Record, param), 0);
        ASSERT_EQ(FtpRegisterEvent(h, FTP_EVENT_PROGRESS, FileEvents::Record, param), 0);
        ASSERT_EQ(upload ? FtpPutMultipleFilesA(h, dir.c_str(), nullptr, nullptr)
                         : FtpGetMultipleFilesA(h, dir.c_str(), "/pub", nullptr),
                  0)
            << LastError();
        EXPECT_EQ(events.otherThread, 0);
        EXPECT_EQ(events.seen.size(), names.size());
        for (const auto& name : names) {
            const std::vector<UINT>& seen = events.seen[name];
            ASSERT_GE(seen.size(), 2u) << name;
            EXPECT_EQ(seen.front(), start) << name;
            EXPECT_EQ(seen.back(), static_cast<UINT>(FTP_EVENT_PROGRESS)) << name;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), start), 1) << name;
        }
        FtpDisconnect(h);
    }
}

TEST_F(PooledFilesTest, UploadsEveryFileOnceOverThreeSessions) {
    for (const auto& name : names) std::ofstream(dir + "/" + name) << "up " + name;
    fs::create_directory(dir + "/sub");
    server.On("STOR", Upload{});
    HCLIENT h = Client(3);
    ASSERT_EQ(FtpPutMultipleFilesA(h, dir.c_str(), nullptr, nullptr), 0) << LastError();
    ASSERT_TRUE(server.WaitForUploads(names.size()));
    std::vector<std::string> uploads = server.Uploads();
    std::sort(uploads.begin(), uploads.end());
    std::vector<std::string> expected;
    for (const auto& name : names) expected.push_back("up " + name);
    EXPECT_EQ(uploads, expected);
    std::map<std::string, int> stored = Sent("STOR");
    EXPECT_EQ(stored.size(), names.size());
    EXPECT_EQ(stored.count("sub"), 0u);
    FtpDisconnect(h);
}

// The third file is refused: no file is handed out after that, the ones under way finish,
// and the call fails with the refusal.
TEST_F(PooledFilesTest, FirstFailureEndsTheCall) {
    server.On("RETR", ServeFiles({"f3"}));
    HCLIENT h = Client(2);
    EXPECT_EQ(FtpGetMultipleFilesA(h, dir.c_str(), nullptr, nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_ACCESS));
    std::map<std::string, int> fetched = Sent("RETR");
    EXPECT_EQ(fetched.count("f3"), 1u);
    EXPECT_LE(fetched.size(), 4u) << "at most the file under way on the other session";
    EXPECT_EQ(fetched.count("f8"), 0u);
    FtpDisconnect(h);
}

// A server whose sessions raced for one passive port refuses the first PASV of every extra
// session with 425: each asks once more and every file arrives. A lone session, as
// before, fails on that reply without asking again.
TEST_F(PooledFilesTest, PassivePortLostToAnotherSessionIsAskedAgain) {
    auto refusedOnce = std::make_shared<std::set<int>>();
    auto mutex = std::make_shared<std::mutex>();
    server.On("PASV", [refusedOnce, mutex, passive = ToHandler(Passive{})](
                          FakeFtpConnection& conn, const std::string& line) {
        bool refuse = false;
        {
            std::lock_guard<std::mutex> guard(*mutex);
            refuse = conn.index() != 0 && refusedOnce->insert(conn.index()).second;
        }
        if (refuse)
            conn.Reply("425 PASV: Address already in use");
        else
            passive(conn, line);
    });
    HCLIENT h = Client(3);
    ASSERT_EQ(FtpGetMultipleFilesA(h, dir.c_str(), "/pub", nullptr), 0) << LastError();
    for (const auto& name : names) EXPECT_EQ(Contents(dir + "/" + name), "data of " + name);
    {
        // The server's threads wrote it: a socket reply is no ordering the race checker sees.
        std::lock_guard<std::mutex> guard(*mutex);
        EXPECT_EQ(refusedOnce->size(), 2u);
    }
    for (int i = 1; i < 3; ++i) {
        Lines commands = server.Commands(i);
        auto pasv = std::find(commands.begin(), commands.end(), "PASV");
        ASSERT_NE(pasv, commands.end());
        EXPECT_EQ(*std::next(pasv), "PASV") << "asked again at once";
    }
    FtpDisconnect(h);

    server.Once("PASV", "425 PASV: Address already in use");
    h = Client(1);
    EXPECT_EQ(FtpGetMultipleFilesA(h, dir.c_str(), "/pub", nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_OPENFAIL));
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect(3));
    Lines lone = server.Commands(3);
    EXPECT_EQ(std::count(lone.begin(), lone.end(), "PASV"), 1);
}

// The listing says 12 bytes, and each file comes as 10 (it changed after the listing, or
// its data connection broke): SIZE after the transfer tells which. A listing without a
// length (0) has SIZE asked before the transfer.
TEST_F(PooledFilesTest, LengthUnlikeTheListingIsCheckedWithSize) {
    struct Case {
        const char* size;  // the reply to SIZE
        INT result;
        DWORD error;
    };
    const Case cases[] = {
        {"213 10", 0, 0}, {"550 No SIZE here", 0, 0}, {"213 12", FTP_ERROR, ERROR_FTP_FILECHANGED}};
    // (A server without SIZE is asked once a session, then with STAT.)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        server.On("SIZE", c.size);
        int before = server.Connections();
        HCLIENT h = Client(2);
        ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
        EXPECT_EQ(FtpGetMultipleFilesA(h, dir.c_str(), "/pub", nullptr), c.result);
        if (c.result == FTP_ERROR) {
            EXPECT_EQ(LastError(), c.error);
        }
        int sizes = 0;
        for (int i = before; i < server.Connections(); ++i)
            for (const auto& line : server.Commands(i)) sizes += line.rfind("SIZE ", 0) == 0;
        EXPECT_GE(sizes, 1);
        if (c.result == 0) {
            for (const auto& name : names) EXPECT_EQ(Contents(dir + "/" + name), "data of " + name);
        }
        FtpDisconnect(h);
    }

    std::string listing;
    for (const auto& name : names) {
        std::string line = UnixFile(name);
        line.replace(line.find("   12 "), 6, "    0 ");
        listing += line + "\r\n";
    }
    server.On("LIST", Download{.chunks = {listing}});
    server.On("SIZE", "213 10");
    int before = server.Connections();
    HCLIENT h = Client(2);
    ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
    ASSERT_EQ(FtpGetMultipleFilesA(h, dir.c_str(), "/pub", nullptr), 0) << LastError();
    std::map<std::string, int> asked;
    for (int i = before; i < server.Connections(); ++i) {
        Lines commands = server.Commands(i);
        for (auto at = commands.begin(); at != commands.end(); ++at)
            if (at->rfind("SIZE ", 0) == 0 && std::next(at) != commands.end())
                asked[at->substr(5)] += std::next(at)->rfind("PASV", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(asked.size(), names.size());
    for (const auto& [name, before] : asked) EXPECT_EQ(before, 1) << name << ": SIZE before RETR";
    FtpDisconnect(h);
}

// One connection sends exactly the commands of a client that never asked for more.
TEST_F(PooledFilesTest, OneConnectionIsTodaysLoop) {
    HCLIENT h = Login();
    ASSERT_EQ(FtpGetMultipleFilesA(h, dir.c_str(), "/pub", nullptr), 0) << LastError();
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect(0));
    h = Client(1);
    ASSERT_EQ(FtpGetMultipleFilesA(h, dir.c_str(), "/pub", nullptr), 0) << LastError();
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect(1));
    EXPECT_EQ(server.Commands(1), server.Commands(0));
    EXPECT_EQ(server.Connections(), 2);
}

}  // namespace
}  // namespace qnf::test
