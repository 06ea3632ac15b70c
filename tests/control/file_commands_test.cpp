// Remote file-system commands: the exact lines sent, the arguments refused before anything
// is sent, the cached current directory and the queries of the server.
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "control/commands.h"
#include "control/session_fixture.h"
#include "event_delivery/suppress_events.h"
#include "support/wide_text.h"

namespace qnf::test {
namespace {

using Call = std::function<INT(HCLIENT)>;

TEST_F(SessionTest, OneCommandEach) {
    LogIn();
    struct Case {
        const char* what;
        Call call;
        std::vector<std::pair<const char*, const char*>> verbReplies;
        INT result;
        Lines sent;
    } cases[] = {
        {"delete",
         [](HCLIENT c) { return FtpRemoveFileA(c, "old file.txt"); },
         {{"DELE", "250 Deleted"}},
         250,
         {"DELE old file.txt"}},
        {"remove directory",
         [](HCLIENT c) { return FtpRemoveDirectoryA(c, "/a/b"); },
         {{"RMD", "250 Removed"}},
         250,
         {"RMD /a/b"}},
        {"create directory",
         [](HCLIENT c) { return FtpCreateDirectoryA(c, "new"); },
         {{"MKD", "257 \"/new\" created"}},
         257,
         {"MKD new"}},
        {"mount",
         [](HCLIENT c) { return FtpMountStructureA(c, "/mnt"); },
         {{"SMNT", "202 Not needed"}},
         202,
         {"SMNT /mnt"}},
        {"allocate",
         [](HCLIENT c) { return FtpAllocate(c, 1000, 0); },
         {{"ALLO", "200 Ok"}},
         200,
         {"ALLO 1000"}},
        {"allocate records",
         [](HCLIENT c) { return FtpAllocate(c, 4294967295u, 80); },
         {{"ALLO", "202 Ok"}},
         202,
         {"ALLO 4294967295 R 80"}},
        {"rename",
         [](HCLIENT c) { return FtpRenameFileA(c, "a", "b"); },
         {{"RNFR", "350 Ready"}, {"RNTO", "250 Renamed"}},
         250,
         {"RNFR a", "RNTO b"}},
        // Only 350 leads on to RNTO; anything else is the result.
        {"rename not pending",
         [](HCLIENT c) { return FtpRenameFileA(c, "a", "b"); },
         {{"RNFR", "250 Odd"}},
         250,
         {"RNFR a"}},
        {"rename refused",
         [](HCLIENT c) { return FtpRenameFileA(c, "a", "b"); },
         {{"RNFR", "550 No such file"}},
         FTP_ERROR,
         {"RNFR a"}},
        {"wide rename",
         [](HCLIENT c) { return FtpRenameFileW(c, W(u"\u00e4"), W(u"\u00f6")); },
         {{"RNFR", "350 Ready"}, {"RNTO", "250 Renamed"}},
         250,
         {"RNFR \xc3\xa4", "RNTO \xc3\xb6"}},
    };
    for (const Case& c : cases) {
        for (const auto& [verb, reply] : c.verbReplies) server.Once(verb, reply);
        Mark();
        EXPECT_EQ(c.call(h), c.result) << c.what;
        EXPECT_EQ(Sent(), c.sent) << c.what;
    }
}

TEST_F(SessionTest, BadArgumentsSendNothing) {
    LogIn();
    const Call refused[] = {
        [](HCLIENT c) { return FtpRemoveFileA(c, nullptr); },
        [](HCLIENT c) { return FtpRemoveFileA(c, ""); },
        // A name from elsewhere must not smuggle in a second command.
        [](HCLIENT c) { return FtpRemoveFileA(c, "a\r\nDELE b"); },
        [](HCLIENT c) { return FtpRemoveFileW(c, W(u"a\nDELE b")); },
        [](HCLIENT c) { return FtpRemoveDirectoryA(c, ""); },
        [](HCLIENT c) { return FtpCreateDirectoryA(c, nullptr); },
        [](HCLIENT c) { return FtpMountStructureA(c, ""); },
        [](HCLIENT c) { return FtpChangeDirectoryA(c, ""); },
        [](HCLIENT c) { return FtpChangeDirectoryW(c, nullptr); },
        [](HCLIENT c) { return FtpAllocate(c, 0, 80); },
        [](HCLIENT c) { return FtpRenameFileA(c, "", "b"); },
        // No RNFR may go out when its RNTO cannot follow.
        [](HCLIENT c) { return FtpRenameFileA(c, "a", nullptr); },
        [](HCLIENT c) { return FtpRenameFileA(c, "a", "b\r\nDELE c"); },
        [](HCLIENT c) {
            char buffer[1];
            return FtpGetDirectoryA(c, buffer, 1);
        },
        [](HCLIENT c) { return FtpGetStatusA(c, nullptr, 10); },
        [](HCLIENT c) {
            char buffer[4];
            return FtpGetSystemInfoA(c, buffer, 0);
        },
    };
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        FtpSetLastError(0);
        EXPECT_EQ(refused[i](h), FTP_ERROR) << i;
        EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER)) << i;
    }
    EXPECT_EQ(SentThenFence(), Lines{"NOOP"});
}

// The calls are wrong in both handle and arguments, and the handle's error has to win. Checking
// the arguments first would report ERROR_FTP_PARAMETER for a client that does not exist.
TEST_F(SessionTest, HandleIsCheckedBeforeArguments) {
    FtpSetLastError(0);
    EXPECT_EQ(FtpRemoveFileA(INVALID_CLIENT, nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
    FtpSetLastError(0);
    EXPECT_EQ(FtpRenameFileA(0, "a", nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
    FtpSetLastError(0);
    EXPECT_EQ(FtpGetDirectoryW(0, nullptr, 0), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
    FtpSetLastError(0);
    EXPECT_EQ(FtpGetStatusW(0, nullptr, 0), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
}

TEST_F(SessionTest, MakeDirectoryThatExists) {
    LogIn();
    // A 521 gets an error code of its own, so callers can tell an existing directory from other
    // refusals. The reply code itself stays readable through FtpGetResultCode.
    server.Once("MKD", "521 \"/a\" already exists");
    EXPECT_EQ(FtpCreateDirectoryA(h, "a"), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_DIRECTORY_EXISTS));
    EXPECT_EQ(FtpGetResultCode(h), 521);
    // Another refusal keeps the error of its own reply.
    server.Once("MKD", "550 Permission denied");
    EXPECT_EQ(FtpCreateDirectoryA(h, "a"), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_ACCESS));
}

// Inside the quotes a doubled quote stands for one and a single quote ends the path. So "/usr/a
// ""b""" gives /usr/a "b", and four quotes in a row give a single one. Without a closing quote the
// rest of the text is taken, its trailing blank included.
TEST(DirectoryPath, FromThe257Text) {
    // Longer than the path buffer: the expected result is the slash and 510 letters, 511
    // characters before the terminator.
    const std::string longName(600, 'n');
    struct Case {
        std::string text;  // as the reply reader leaves it: a trailing blank
        std::string path;
    } cases[] = {
        {"\"/\" is the current directory ", "/"},
        {"\"/usr/a \"\"b\"\"\" is current ", "/usr/a \"b\""},
        {"\"/with blank\" ", "/with blank"},
        {"\"C:\\dir\" ", "C:\\dir"},
        {"\"\" ", ""},
        {"\"\"\"\" ", "\""},
        {"\"/unterminated ", "/unterminated "},
        {"\"/first\"\nsecond line ", "/first"},
        // Servers that forget the quotes: the first word, not the text less its first byte.
        {"/home/bob is the current directory ", "/home/bob"},
        {"", ""},
        {"\"/" + longName + "\" ", "/" + longName.substr(0, 510)},
    };
    for (const Case& c : cases) {
        // Left uninitialised, so the function has to write a terminator itself, even when the path
        // is empty.
        char path[kPathWidth];
        ExtractDirectoryPath(c.text.c_str(), path, sizeof path);
        EXPECT_EQ(std::string(path), c.path) << c.text;
    }
}

TEST_F(SessionTest, GetDirectoryCachesAndCopies) {
    // Open() connects without logging in, which the first two calls need in order to fail.
    Open();
    char buffer[64] = "untouched";
    FtpSetLastError(0);
    EXPECT_EQ(FtpGetDirectoryA(h, buffer, sizeof buffer), FTP_ERROR);  // not logged in
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_NOLOGIN));
    EXPECT_EQ(FtpGetServerType(h), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_NOLOGIN));
    // The refusals come from the client's own login state; the server was not asked.
    EXPECT_TRUE(server.Commands().empty());

    ASSERT_EQ(FtpLoginA(h, "bob", "pw", nullptr), 230);
    // On() sets a standing answer for the PWDs below, and a later Once() replaces it for a single
    // command.
    server.On("PWD", "257 \"/usr/a \"\"b\"\"\" is current");
    EXPECT_EQ(FtpGetDirectoryA(h, buffer, sizeof buffer), 257);
    EXPECT_STREQ(buffer, "/usr/a \"b\"");
    EXPECT_STREQ(Record()->currentDirectory, "/usr/a \"b\"");
    EXPECT_EQ(FtpGetDirectoryA(h, buffer, 4), 257);  // cut to the buffer
    EXPECT_STREQ(buffer, "/us");
    EXPECT_EQ(FtpGetDirectoryA(h, nullptr, 0), 257);  // only the cache

    // Another reply stores and copies nothing.
    std::strcpy(buffer, "untouched");
    // One reply counts as a success and the other as a failure, but neither is a 257, so the
    // buffer and the cached path both have to keep their old contents.
    for (const char* reply : {"200 Odd but fine", "550 Not allowed"}) {
        server.Once("PWD", reply);
        FtpGetDirectoryA(h, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, "untouched") << reply;
        EXPECT_STREQ(Record()->currentDirectory, "/usr/a \"b\"") << reply;
    }
    // The loop ignores the return value. This call shows that the 200 is passed on, so a caller
    // must compare the result with 257 before relying on the buffer.
    server.Once("PWD", "200 Odd but fine");
    EXPECT_EQ(FtpGetDirectoryA(h, buffer, sizeof buffer), 200);
}

TEST_F(SessionTest, WideDirectoryIsCutAtACharacter) {
    LogIn();
    server.On("PWD", "257 \"/\xc3\xa4\xc3\xb6\xc3\xbc\" is current");
    WCHAR wide[4];
    EXPECT_EQ(FtpGetDirectoryW(h, wide, 4), 257);
    EXPECT_EQ(U16(wide), u"/\u00e4\u00f6");
    // A failing call leaves the caller's buffer alone.
    WCHAR kept[8];
    CopyW(kept, u"kept");
    server.Once("PWD", "550 No");
    EXPECT_EQ(FtpGetDirectoryW(h, kept, 8), FTP_ERROR);
    EXPECT_EQ(U16(kept), u"kept");
    EXPECT_EQ(FtpGetDirectoryW(h, kept, 1), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    EXPECT_EQ(U16(kept), u"kept");
}

// Records the error of every FTP_EVENT_COMMAND while it lives.
class EventLog {
  public:
    // The object's own address goes along as the callback's user value, so the log must stay where
    // it is while it is registered.
    explicit EventLog(HCLIENT h) : h_(h) {
        FtpRegisterEvent(h_, FTP_EVENT_COMMAND, OnCommand, reinterpret_cast<DWORD_PTR>(this));
    }
    // Takes the callback away before the vector is destroyed; a later command event would
    // otherwise reach a dead object.
    ~EventLog() { FtpRegisterEvent(h_, FTP_EVENT_COMMAND, nullptr, 0); }
    std::vector<DWORD> errors;

  private:
    // Static, so that it can be handed over as a plain function; the last argument leads back to
    // the log.
    static void OnCommand(HCLIENT, UINT, DWORD error, DWORD_PTR self) {
        reinterpret_cast<EventLog*>(self)->errors.push_back(error);
    }
    HCLIENT h_;
};

// A successful CWD or CDUP is followed by a PWD that refills the cached path. The caller sees one
// operation: one event for each change, and the code of the change rather than that of the PWD.
TEST_F(SessionTest, ChangeDirectoryRefreshesTheCacheQuietly) {
    LogIn();
    EventLog events(h);

    // Scripted ahead of the change, because the PWD goes out from within FtpChangeDirectoryA.
    server.Once("PWD", "257 \"/pub\"");
    EXPECT_EQ(FtpChangeDirectoryA(h, "pub"), 250);
    EXPECT_STREQ(Record()->currentDirectory, "/pub");
    server.Once("CDUP", "200 Up");
    server.Once("PWD", "257 \"/\"");
    // Returns the 200 of CDUP, although the last reply read was the 257 of PWD.
    EXPECT_EQ(FtpChangeDirectoryUp(h), 200);
    EXPECT_STREQ(Record()->currentDirectory, "/");
    EXPECT_EQ(Sent(), (Lines{"CWD pub", "PWD", "CDUP", "PWD"}));
    EXPECT_EQ(events.errors, (std::vector<DWORD>{0, 0}));  // none for the PWDs

    // A refused change keeps the cache and sends no PWD.
    Mark();
    server.Once("CWD", "550 No such directory");
    EXPECT_EQ(FtpChangeDirectoryA(h, "nowhere"), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_ACCESS));
    EXPECT_STREQ(Record()->currentDirectory, "/");
    EXPECT_EQ(Sent(), Lines{"CWD nowhere"});
}

TEST_F(SessionTest, ChangeDirectoryWhoseRefreshFails) {
    LogIn();
    EventLog events(h);
    server.Once("PWD", "550 Cannot tell");
    EXPECT_EQ(FtpChangeDirectoryW(h, W(u"pub")), FTP_ERROR);  // although the directory changed
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_ACCESS));
    EXPECT_STREQ(Record()->currentDirectory, "");
    EXPECT_FALSE(EventsSuppressed(Record()));
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    EXPECT_EQ(events.errors, (std::vector<DWORD>{0, 0}));  // CWD, then NOOP: delivered again

    // A caller already running quietly stays quiet afterwards.
    EventsOf(Record())->suppressed = 1;
    EXPECT_EQ(FtpChangeDirectoryA(h, "pub"), 250);
    EXPECT_TRUE(EventsSuppressed(Record()));
}

// The names are looked for anywhere in the upper-case text, and their order decides when several
// occur: UNIX wins over WINDOWS, and WINDOWS over VMS. "OPENVMS WINDOWS" is thus a Windows server
// and gets FTP_OPTION_NOSIZE, not FTP_OPTION_NOSTAT.
TEST(ServerType, FromTheSystText) {
    struct Case {
        const char* text;
        int type;
        DWORD options;
    } cases[] = {
        {"UNIX TYPE: L8 ", FTP_SERVER_UNIX, 0},
        {"UNIX TYPE: L8 VERSION: WINDOWS ", FTP_SERVER_UNIX, 0},  // UNIX is searched first
        {"MS-DOS ", FTP_SERVER_MSDOS, 0},
        {"WINDOWS_NT ", FTP_SERVER_WINDOWS, FTP_OPTION_NOSIZE},
        {"VMS V5.5 ", FTP_SERVER_VMS, FTP_OPTION_NOSTAT},
        {"OPENVMS WINDOWS ", FTP_SERVER_WINDOWS, FTP_OPTION_NOSIZE},
        {"OS/2 ", FTP_SERVER_UNKNOWN, 0},
        {"", FTP_SERVER_UNKNOWN, 0},
    };
    for (const Case& c : cases) {
        // Starts with stray bits, so the function must assign the options even when there are
        // none; merely adding bits to the old value would fail.
        DWORD options = 0xdead;
        EXPECT_EQ(ServerTypeFromText(c.text, &options), c.type) << c.text;
        EXPECT_EQ(options, c.options) << c.text;
    }
}

TEST_F(SessionTest, ServerTypeAskedOnce) {
    struct Case {
        const char* reply;
        int type;
        DWORD optionsAdded;
    } cases[] = {
        {"215 Windows_NT", FTP_SERVER_WINDOWS, FTP_OPTION_NOSIZE},
        {"215 UNIX Type: L8 Version: Windows", FTP_SERVER_UNIX, 0},
        {"200 vms", FTP_SERVER_VMS, FTP_OPTION_NOSTAT},  // in any case, on 200 as on 215
        {"202 Windows", FTP_SERVER_UNKNOWN, 0},          // other codes leave it unknown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // The type is remembered in the client, so each row needs a new connection.
        FakeFtpServer s;
        s.On("SYST", c.reply);
        HCLIENT client = FtpConnectA("127.0.0.1", s.port(), 5);
        ASSERT_NE(client, INVALID_CLIENT);
        ASSERT_EQ(FtpLoginA(client, "bob", "pw", nullptr), 230);
        EXPECT_EQ(FtpGetServerType(client), c.type);
        // Answered from the client's record. This holds for the 202 row too, where the remembered
        // answer is "unknown".
        EXPECT_EQ(FtpGetServerType(client), c.type);
        // The whole option word is compared, which works because this client was connected without
        // options of its own.
        EXPECT_EQ(GetClientRecord(client)->options, c.optionsAdded);
        // The PWD is the query that the login postponed; SYST is there once for two calls.
        EXPECT_EQ(s.Commands(), (Lines{"USER bob", "PASS pw", "PWD", "SYST"}));
        FtpDisconnect(client);
    }
}

// Finding the type changes the stored reply text itself to upper case, and a caller who reads the
// result string afterwards sees it that way.
TEST_F(SessionTest, ServerTypeUpperCasesTheReplyText) {
    // Open() and not LogIn(): the type is asked for only once, so the reply to SYST must be
    // scripted before the login.
    Open();
    server.On("SYST", "215 Unix Type: L8");
    ASSERT_EQ(FtpLoginA(h, "bob", "pw", nullptr), 230);
    EXPECT_EQ(FtpGetServerType(h), FTP_SERVER_UNIX);
    char text[32];
    FtpGetResultStringA(h, text, sizeof text);
    EXPECT_STREQ(text, "UNIX TYPE: L8 ");
}

// The failure is reported once. The second call returns FTP_SERVER_UNKNOWN without sending
// anything, so the list still holds a single SYST.
TEST_F(SessionTest, FailedSystIsNotAskedAgain) {
    Open();
    server.On("SYST", "500 What?");
    ASSERT_EQ(FtpLoginA(h, "bob", "pw", nullptr), 230);
    FtpSetLastError(0);
    EXPECT_EQ(FtpGetServerType(h), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_COMMAND));
    EXPECT_EQ(FtpGetServerType(h), FTP_SERVER_UNKNOWN);
    EXPECT_EQ(server.Commands(), (Lines{"USER bob", "PASS pw", "PWD", "SYST"}));
}

TEST_F(SessionTest, StatusAndSystemTextOnTheirRepliesOnly) {
    LogIn();
    server.Once("STAT", "211-Status\r\n connected\r\n211 End");
    char text[64] = "untouched";
    EXPECT_EQ(FtpGetStatusA(h, text, sizeof text), 211);
    char expected[64];
    FtpGetResultStringA(h, expected, sizeof expected);
    EXPECT_STREQ(text, expected);
    EXPECT_NE(std::string(text).find("connected"), std::string::npos);
    EXPECT_EQ(FtpGetSystemInfoA(h, text, 5), 215);  // cut to the buffer
    EXPECT_STREQ(text, "UNIX");

    std::strcpy(text, "untouched");
    server.Once("STAT", "213 A file status");
    EXPECT_EQ(FtpGetStatusA(h, text, sizeof text), 213);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(Sent(), (Lines{"STAT", "SYST", "STAT"}));

    WCHAR wide[32];
    CopyW(wide, u"untouched");
    server.Once("SYST", "502 Not here");
    EXPECT_EQ(FtpGetSystemInfoW(h, wide, 32), FTP_ERROR);
    EXPECT_EQ(U16(wide), u"untouched");
    server.Once("SYST", "215 UNIX \xc3\xa9t\xc3\xa9");
    EXPECT_EQ(FtpGetSystemInfoW(h, wide, 32), 215);
    EXPECT_EQ(U16(wide), u"UNIX \u00e9t\u00e9 ");
    server.Once("STAT", "211 Fine");
    EXPECT_EQ(FtpGetStatusW(h, wide, 32), 211);
    EXPECT_EQ(U16(wide), u"Fine ");
}

}  // namespace
}  // namespace qnf::test
