// Lists of named files in one call against the fake server: each file's commands over the
// sessions, the first failure ending the handing out, one connection sending what the
// one-by-one calls send, and lists refused before anything goes out.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/digest_hex.h"
#include "support/portable.h"
#include "support/stream_fixture.h"
#include "support/wide_text.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

std::string Body(const std::string& name) {
    return "data of " + name;
}

// SIZE and RETR of any name; a name in `refused` gets a 550 to RETR. The pause lets the
// sessions overlap.
void ServeAnyName(FakeFtpServer& server, std::vector<std::string> refused = {}) {
    server.On("SIZE", [](FakeFtpConnection& conn, const std::string& line) {
        conn.Reply("213 " + std::to_string(Body(line.substr(5)).size()));
    });
    server.On("RETR", [refused](FakeFtpConnection& conn, const std::string& line) {
        std::string name = line.substr(5);
        if (std::find(refused.begin(), refused.end(), name) != refused.end()) {
            conn.Reply("550 Permission denied.");
            return;
        }
        conn.Reply("150 Opening BINARY mode data connection.");
        conn.OpenData();
        conn.Pause(Millis(20));
        conn.SendData(Body(name));
        conn.CloseData();
        conn.Reply("226 Transfer complete.");
    });
}

// The names a list holds, as the C calls take them.
struct NameList {
    std::vector<std::string> local, remote;
    std::vector<LPCSTR> Locals() const { return Pointers(local); }
    std::vector<LPCSTR> Remotes() const { return Pointers(remote); }
    UINT size() const { return static_cast<UINT>(remote.size()); }

  private:
    static std::vector<LPCSTR> Pointers(const std::vector<std::string>& texts) {
        std::vector<LPCSTR> out;
        for (const auto& text : texts) out.push_back(text.c_str());
        return out;
    }
};

class NamedFilesTest : public StreamTest {
  protected:
    void SetUp() override {
        StreamTest::SetUp();
        dir = MakeTempDirectory("qnf-named");
        ASSERT_FALSE(dir.empty());
        ServeAnyName(server);
        server.On("STOR",
                  [upload = ToHandler(Upload{})](FakeFtpConnection& conn, const std::string& line) {
                      conn.Pause(Millis(20));
                      upload(conn, line);
                  });
        fs::create_directory(dir + "/deep");
        // Paths the caller chose: in other directories, absolute, with blanks.
        const char* remotes[] = {"pub/a", "/srv/b", "c d", "../up/e", "pub/f", "g", "h/i"};
        for (const char* remote : remotes) {
            std::string name = remote;
            std::replace(name.begin(), name.end(), '/', '_');
            list.remote.push_back(remote);
            list.local.push_back(dir + (name.size() % 2 == 0 ? "/deep/" : "/") + name);
        }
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
    INT Get(HCLIENT h, const NameList& names, DWORD flags = 0) {
        std::vector<LPCSTR> locals = names.Locals(), remotes = names.Remotes();
        return FtpGetNamedFilesA(h, names.size(), locals.data(), remotes.data(), flags);
    }
    INT Put(HCLIENT h, const NameList& names, DWORD flags = 0) {
        std::vector<LPCSTR> locals = names.Locals(), remotes = names.Remotes();
        return FtpPutNamedFilesA(h, names.size(), locals.data(), remotes.data(), flags);
    }
    void WriteLocals() const {
        for (const auto& local : list.local)
            std::ofstream(local, std::ios::binary) << "up " + local;
    }

    static std::optional<std::string> Contents(const std::string& path) {
        std::ifstream in(Utf8Path(path), std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Each connection's commands from its first transfer on, QUIT left out.
    std::vector<Lines> TransferCommands(int from = 0) const {
        std::vector<Lines> all;
        for (int i = from; i < server.Connections(); ++i) {
            Lines commands = server.Commands(i);
            auto first = std::find_if(commands.begin(), commands.end(), [](const std::string& l) {
                return l.rfind("SIZE ", 0) == 0 || l == "PASV";
            });
            Lines tail(first, commands.end());
            tail.erase(std::remove(tail.begin(), tail.end(), "QUIT"), tail.end());
            all.push_back(tail);
        }
        return all;
    }

    NameList list;
    std::string dir;
};

// Seven files over three sessions: each file once, with exactly SIZE, PASV and RETR of the
// name it was given, on whichever session was free, each into its own local path.
TEST_F(NamedFilesTest, DownloadsEachFileOnceOverThreeSessions) {
    HCLIENT h = Client(3);
    ASSERT_EQ(Get(h, list), 0) << LastError();
    for (std::size_t i = 0; i < list.local.size(); ++i)
        EXPECT_EQ(Contents(list.local[i]), Body(list.remote[i])) << list.local[i];
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect(0));

    std::map<std::string, int> fetched;
    int working = 0;
    for (const Lines& commands : TransferCommands()) {
        ASSERT_EQ(commands.size() % 3, 0u) << ::testing::PrintToString(commands);
        working += commands.empty() ? 0 : 1;
        for (std::size_t at = 0; at < commands.size(); at += 3) {
            std::string name = commands[at].substr(5);
            EXPECT_EQ(commands[at], "SIZE " + name);
            EXPECT_EQ(commands[at + 1], "PASV");
            EXPECT_EQ(commands[at + 2], "RETR " + name);
            ++fetched[name];
        }
    }
    EXPECT_EQ(working, 3);
    EXPECT_EQ(fetched.size(), list.remote.size());
    for (const auto& [name, times] : fetched) EXPECT_EQ(times, 1) << name;
}

TEST_F(NamedFilesTest, UploadsEachFileOnceOverThreeSessions) {
    WriteLocals();
    HCLIENT h = Client(3);
    ASSERT_EQ(Put(h, list), 0) << LastError();
    ASSERT_TRUE(server.WaitForUploads(list.local.size()));
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect(0));
    std::vector<std::string> uploads = server.Uploads(), expected;
    for (const auto& local : list.local) expected.push_back("up " + local);
    std::sort(uploads.begin(), uploads.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(uploads, expected);

    std::map<std::string, int> stored;
    int working = 0;
    for (const Lines& commands : TransferCommands()) {
        ASSERT_EQ(commands.size() % 2, 0u) << ::testing::PrintToString(commands);
        working += commands.empty() ? 0 : 1;
        for (std::size_t at = 0; at < commands.size(); at += 2) {
            EXPECT_EQ(commands[at], "PASV");
            ASSERT_EQ(commands[at + 1].rfind("STOR ", 0), 0u) << commands[at + 1];
            ++stored[commands[at + 1].substr(5)];
        }
    }
    EXPECT_EQ(working, 3);
    EXPECT_EQ(stored.size(), list.remote.size());
    for (const auto& remote : list.remote) EXPECT_EQ(stored[remote], 1) << remote;
}

// The third file is refused: no file is handed out after it, the one under way on the other
// session finishes, the files copied stay, and the call fails with the refusal.
TEST_F(NamedFilesTest, FirstFailureStopsHandingOutFiles) {
    ServeAnyName(server, {list.remote[2]});
    HCLIENT h = Client(2);
    EXPECT_EQ(Get(h, list), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_ACCESS));
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect(0));
    std::map<std::string, int> fetched;
    for (const Lines& commands : TransferCommands())
        for (const auto& line : commands)
            if (line.rfind("RETR ", 0) == 0) ++fetched[line.substr(5)];
    EXPECT_EQ(fetched.count(list.remote[2]), 1u);
    EXPECT_LE(fetched.size(), 4u) << "at most the file under way on the other session";
    EXPECT_EQ(fetched.count(list.remote.back()), 0u);
    EXPECT_EQ(Contents(list.local[0]), Body(list.remote[0]));
}

// One connection, or one file, sends exactly what FtpGetFile and FtpPutFile called for each
// file in turn send, on the client's own session alone.
TEST_F(NamedFilesTest, OneConnectionOrOneFileSendsWhatTheOneByOneCallsSend) {
    struct Case {
        const char* what;
        UINT connections;
        std::size_t files;
        bool upload;
    };
    const Case cases[] = {
        {"get, one connection", 1, 7, false},
        {"put, one connection", 1, 7, true},
        {"get, one file of three connections", 3, 1, false},
        {"put, one file of three connections", 3, 1, true},
    };
    WriteLocals();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NameList names = list;
        names.local.resize(c.files);
        names.remote.resize(c.files);
        int first = server.Connections();
        HCLIENT h = Login();
        for (std::size_t i = 0; i < c.files; ++i) {
            const char* local = names.local[i].c_str();
            const char* remote = names.remote[i].c_str();
            ASSERT_NE(
                c.upload ? FtpPutFileA(h, local, remote, 0) : FtpGetFileA(h, local, remote, 0),
                FTP_ERROR);
        }
        FtpDisconnect(h);
        ASSERT_TRUE(server.WaitForDisconnect(first));
        h = Client(c.connections);
        ASSERT_EQ(c.upload ? Put(h, names) : Get(h, names), 0) << LastError();
        FtpDisconnect(h);
        ASSERT_TRUE(server.WaitForDisconnect(first + 1));
        EXPECT_EQ(server.Connections(), first + 2) << "no extra session";
        EXPECT_EQ(server.Commands(first + 1), server.Commands(first));
    }
}

// A list that cannot be copied whole is refused before the first command; the bad entry is
// the last one, so a check made on the way would have copied the others.
TEST_F(NamedFilesTest, ABadListIsRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        UINT files;
        bool noLocals, noRemotes;
        std::optional<std::string> local, remote;  // the last entry's, when set
        bool nullLocal, nullRemote;
        DWORD flags;
    };
    const Case cases[] = {
        {"no files", 0, false, false, {}, {}, false, false, 0},
        {"no local array", 3, true, false, {}, {}, false, false, 0},
        {"no remote array", 3, false, true, {}, {}, false, false, 0},
        {"a null local name", 3, false, false, {}, {}, true, false, 0},
        {"a null remote name", 3, false, false, {}, {}, false, true, 0},
        {"an empty local name", 3, false, false, "", {}, false, false, 0},
        {"an empty remote name", 3, false, false, {}, "", false, false, 0},
        {"CR LF in a remote name", 3, false, false, {}, "x\r\nDELE y", false, false, 0},
        {"LF in a remote name", 3, false, false, {}, "x\nDELE y", false, false, 0},
        {"CR in a remote name", 3, false, false, {}, "x\rDELE y", false, false, 0},
        {"an unknown flag", 3, false, false, {}, {}, false, false, 1},
    };
    WriteLocals();
    HCLIENT h = Client(3);
    const std::size_t before = server.Commands(0).size();
    for (bool upload : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(upload ? "put: " : "get: ") + c.what);
            NameList names = list;
            names.local.resize(3);
            names.remote.resize(3);
            if (c.local) names.local[2] = *c.local;
            if (c.remote) names.remote[2] = *c.remote;
            std::vector<LPCSTR> locals = names.Locals(), remotes = names.Remotes();
            if (c.nullLocal) locals[2] = nullptr;
            if (c.nullRemote) remotes[2] = nullptr;
            const LPCSTR* l = c.noLocals ? nullptr : locals.data();
            const LPCSTR* r = c.noRemotes ? nullptr : remotes.data();
            if (!upload) fs::remove(names.local[0]);
            FtpSetLastError(0);
            EXPECT_EQ(upload ? FtpPutNamedFilesA(h, c.files, l, r, c.flags)
                             : FtpGetNamedFilesA(h, c.files, l, r, c.flags),
                      FTP_ERROR);
            EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
            if (!upload) {
                EXPECT_FALSE(fs::exists(names.local[0]));
            }
        }
    }
    EXPECT_EQ(server.Commands(0).size(), before);
    EXPECT_EQ(server.Connections(), 1) << "no extra session was opened";
    EXPECT_EQ(FtpGetNamedFilesA(INVALID_CLIENT, 0, nullptr, nullptr, 0), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
    FtpDisconnect(h);
}

// With verification on, the call's outcome is its worst file's, wherever that file stands
// in the list and however many connections copied it: a file the server gives no digest of
// is "not verified" even when the last file matched.
TEST_F(NamedFilesTest, VerificationGivesTheWorstFilesOutcome) {
    server.On("FEAT", "211-Features:\r\n HASH SHA-256*\r\n SIZE\r\n211 End\r\n");
    server.On("HASH", [](FakeFtpConnection& conn, const std::string& line) {
        std::string name = line.substr(5);
        if (name == "no-digest")
            conn.Reply("550 Not allowed");
        else
            conn.Reply("213 SHA-256 0-" + std::to_string(Body(name).size()) + " " +
                       Sha256(Body(name)) + " " + name);
    });
    struct Case {
        UINT connections;
        std::vector<std::string> remotes;
        INT verify;
    };
    const Case cases[] = {
        {1, {"one", "two"}, FTP_VERIFY_MATCHED},
        {1, {"no-digest", "two"}, FTP_VERIFY_UNAVAILABLE},
        {1, {"one", "no-digest"}, FTP_VERIFY_UNAVAILABLE},
        {3, {"no-digest", "two", "three", "four"}, FTP_VERIFY_UNAVAILABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.remotes) + " over " +
                     std::to_string(c.connections));
        NameList names;
        for (const auto& remote : c.remotes) {
            names.remote.push_back(remote);
            names.local.push_back(dir + "/" + remote);
        }
        HCLIENT h = Client(c.connections);
        ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
        ASSERT_EQ(FtpSetTransferVerification(h, FTP_HASH_SHA256), 0);
        ASSERT_EQ(Get(h, names), 0) << LastError();
        EXPECT_EQ(FtpGetTransferVerification(h), c.verify);
        FtpDisconnect(h);
    }
}

// The wide forms convert every entry; a null entry stays a refusal.
TEST_F(NamedFilesTest, WideFormsConvertEveryEntry) {
    std::u16string wideDir(dir.begin(), dir.end());  // a temporary directory's name is ASCII
    const std::u16string locals16[] = {wideDir + u"/\u00e9t\u00e9", wideDir + u"/\u65e5"};
    const char16_t* remotes16[] = {u"pub/\u00e9t\u00e9", u"\u65e5\u672c"};
    const std::string localPaths[] = {dir + "/\u00e9t\u00e9", dir + "/\u65e5"};
    const std::string remoteNames[] = {"pub/\u00e9t\u00e9", "\u65e5\u672c"};
    const LPCWSTR locals[] = {W(locals16[0].c_str()), W(locals16[1].c_str())};
    const LPCWSTR remotes[] = {W(remotes16[0]), W(remotes16[1])};
    for (UINT connections : {1u, 2u}) {
        SCOPED_TRACE(connections);
        HCLIENT h = Client(connections);
        ASSERT_EQ(FtpGetNamedFilesW(h, 2, locals, remotes, 0), 0) << LastError();
        for (int i = 0; i < 2; ++i) EXPECT_EQ(Contents(localPaths[i]), Body(remoteNames[i]));
        const LPCWSTR holed[] = {remotes[0], nullptr};
        EXPECT_EQ(FtpPutNamedFilesW(h, 2, locals, holed, 0), FTP_ERROR);
        EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
        FtpDisconnect(h);
    }
}

}  // namespace
}  // namespace qnf::test
