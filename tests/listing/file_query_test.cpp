// STAT for one file's status, SIZE for its length.
#include "support/stream_fixture.h"

namespace qnf::test {
namespace {

// Asks a scripted server for one file's status and length and checks the record, the last error
// and the exact commands sent. A status query sends STAT, picks the entry wanted from the reply
// and, when that is a link, sends STAT again for its target. A length query tries SIZE first and
// falls back on STAT. Replies given with Once are consumed in order, while one given with On
// answers every time. The vector gathers event numbers for the first test, which empties it just
// before its query.
std::vector<UINT> g_events;
// Keeps just the event number. The test registers it with a parameter of 0, so the results travel
// through the global vector.
void Record(HCLIENT, UINT event, DWORD, DWORD_PTR) {
    g_events.push_back(event);
}

TEST_F(StreamTest, StatusFromAStatReply) {
    server.Once("STAT",
                "213-Status follows:\r\n"
                " total 8\r\n"
                " -rw-r--r--    1 1000     1000          512 Mar 01  2001 data.bin\r\n"
                "213 End of status");
    HCLIENT h = Login();
    FtpRegisterEvent(h, FTP_EVENT_COMMAND, Record, 0);
    // Deliberately the wrong layout for the UNIX line in the reply: the query has to recognise the
    // layout by itself and then leave this setting as it found it.
    FtpSetDirectoryFormat(h, FTP_DIRECTORY_MSDOS);
    FTPFILESTATUS status;
    // Drops whatever was recorded up to here, so that the loop below judges the status query
    // alone.
    g_events.clear();
    ASSERT_TRUE(FtpGetFileStatusA(h, "DATA.BIN", &status));
    EXPECT_STREQ(status.szFileName, "DATA.BIN") << "the name asked for";
    EXPECT_EQ(status.dwFileSize, 512u);
    EXPECT_EQ(FtpGetDirectoryFormat(h), FTP_DIRECTORY_MSDOS) << "detection does not stay";
    // Only the automatic queries' absence and no STAT event: events were suppressed.
    for (UINT e : g_events) EXPECT_NE(e, static_cast<UINT>(FTP_EVENT_COMMAND));
    FtpDisconnect(h);
}

// The first reply holds only a link, so its target is asked for next. The second lists "other"
// before the file, and the entry must be chosen by the last part of the path, "app.tar": taking
// the first line would give size 7 or follow another link. The size comes from the target, 4096,
// but the name stays the one asked for.
TEST_F(StreamTest, StatusPicksTheNamedFileAndFollowsLinks) {
    // Some servers list a link to the file before the file itself.
    server.Once("STAT",
                "213-Status follows:\r\n"
                "lrwxrwxrwx    1 0 0   10 Jan 01  2020 latest -> releases/app.tar\r\n"
                "213 End");
    server.Once("STAT",
                "213-Status follows:\r\n"
                "lrwxrwxrwx    1 0 0    7 Jan 01  2020 other -> app.tar\r\n"
                "-rw-r-----    1 0 0 4096 Jan 01  2020 app.tar\r\n"
                "213 End");
    HCLIENT h = Login();
    FTPFILESTATUS status;
    ASSERT_TRUE(FtpGetFileStatusA(h, "latest", &status));
    EXPECT_STREQ(status.szFileName, "latest");
    EXPECT_EQ(status.dwFileSize, 4096u);
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    Lines lines = CommandsAfterLogin();
    // Counted from the end, so commands sent before the query do not matter, while a third STAT
    // would shift the sequence and fail.
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
              (Lines{"STAT latest", "STAT releases/app.tar", "QUIT"}));
}

// The target "app-2.tar" has no directory of its own, so the directory of the link is put before
// it: "pub/releases/" and "app-2.tar". Sent bare, it would be looked up in the current directory.
TEST_F(StreamTest, RelativeLinkTargetIsLookedUpBesideTheLink) {
    server.Once("STAT",
                "213-Status follows:\r\n"
                "lrwxrwxrwx    1 0 0    9 Jan 01  2020 current -> app-2.tar\r\n"
                "213 End");
    server.Once("STAT",
                "213-Status follows:\r\n"
                "-rw-r--r--    1 0 0  512 Jan 01  2020 app-2.tar\r\n"
                "213 End");
    HCLIENT h = Login();
    FTPFILESTATUS status;
    ASSERT_TRUE(FtpGetFileStatusA(h, "pub/releases/current", &status));
    EXPECT_EQ(status.dwFileSize, 512u);
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    Lines lines = CommandsAfterLogin();
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
              (Lines{"STAT pub/releases/current", "STAT pub/releases/app-2.tar", "QUIT"}));
}

TEST_F(StreamTest, LinkLoopEndsWithAnError) {
    // On gives this reply to every STAT, so the link leads to itself each time. The query must
    // stop following at some point and fail instead of asking for ever.
    server.On("STAT",
              "213-Status follows:\r\n"
              "lrwxrwxrwx    1 0 0    4 Jan 01  2020 loop -> loop\r\n"
              "213 End");
    HCLIENT h = Login();
    FTPFILESTATUS status;
    EXPECT_FALSE(FtpGetFileStatusA(h, "loop", &status));
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_ACCESS));
    FtpDisconnect(h);
}

TEST_F(StreamTest, StatusRefusals) {
    server.Once("STAT", "213 Only one line");
    server.Once("STAT", "550 No such file");
    server.Once("STAT", "213-Status follows:\r\n213 End of status");  // vsftpd: no such file
    HCLIENT h = Login();
    FTPFILESTATUS status;
    struct {
        const char* name;
        LPFTPFILESTATUS record;
        DWORD error;
    } cases[] = {
        {"*.txt", &status, ERROR_FTP_NOTSUPPORTED}, {"a?c", &status, ERROR_FTP_NOTSUPPORTED},
        {"", &status, ERROR_FTP_PARAMETER},         {"f", nullptr, ERROR_FTP_PARAMETER},
        {"one", &status, ERROR_FTP_PARSELIST},      {"gone", &status, ERROR_FTP_ACCESS},
        {"missing", &status, ERROR_FTP_ACCESS},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(FtpGetFileStatusA(h, c.name, c.record)) << c.name;
        EXPECT_EQ(LastError(), c.error) << c.name;
    }
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    Lines lines = CommandsAfterLogin();
    EXPECT_EQ(Lines(lines.end() - 4, lines.end()),
              (Lines{"STAT one", "STAT gone", "STAT missing", "QUIT"}))
        << "wildcards and bad arguments send nothing";
}

TEST_F(StreamTest, LengthFromSizeThenFromStat) {
    server.Once("SIZE", "213 1048576");
    server.Once("SIZE", "500 Unknown command");
    server.On("STAT", "211-Status\r\n-rw-r--r-- 1 0 0 77 Jan 01  2020 f\r\n211 End");
    HCLIENT h = Login();
    DWORD bytes = 99;
    EXPECT_EQ(FtpGetFileLengthA(h, "f", &bytes), 213);
    EXPECT_EQ(bytes, 1048576u);
    // The 500 reply sends this call on to STAT. It still returns 213, the code of a successful
    // SIZE, although the STAT reply itself is a 211.
    EXPECT_EQ(FtpGetFileLengthA(h, "f", &bytes), 213);
    EXPECT_EQ(bytes, 77u);
    EXPECT_EQ(FtpGetFileLengthA(h, "f", &bytes), 213) << "SIZE is not asked again";
    EXPECT_EQ(FtpGetFileLengthA(h, "f", nullptr), FTP_ERROR);
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    Lines lines = CommandsAfterLogin();
    // Skips the two commands sent before the first query and compares all the rest: two SIZE for
    // the first two calls, a STAT for each of the last two, and nothing for the null pointer.
    EXPECT_EQ(Lines(lines.begin() + 2, lines.end()),
              (Lines{"SIZE f", "SIZE f", "STAT f", "STAT f", "QUIT"}));
}

}  // namespace
}  // namespace qnf::test
