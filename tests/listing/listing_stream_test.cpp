// Listing streams: lines however they arrive, parsed into stored entries.
#include <cstring>
#include <functional>

#include "qnfwin.h"
#include "support/stream_fixture.h"

namespace qnf::test {
namespace {

using ListingStreams = OverEachChannel<StreamTest>;
// Feeds scripted LIST and NLST answers from a fake server through the client and checks the
// entries that come out. server.Once sets the answer for one command, with a Download holding the
// data in chunks; the test then opens the listing, walks it with the first and next calls, and
// closes it. Lines are read from the data connection as the walk asks for them. Entries already
// read stay with the client after the close, so a later walk needs no traffic.
QNF_OVER_EACH_CHANNEL(ListingStreams);

// The two samples cover both date styles, a year and a time of day. The blank in "sub dir" shows
// that a name runs to the end of its line.
const char kFile[] = "-rw-r--r--    1 1000     1000         1234 Mar 01  2001 old.txt";
const char kDir[] = "drwxr-xr-x    2 1000     1000         4096 Jan 02 10:00 sub dir";

// The walk ends at any failure, so a caller that must tell the end of the list from an error has
// to look at LastError afterwards.
std::vector<std::string> Names(HCLIENT h, bool first = true) {
    std::vector<std::string> names;
    FTPFILESTATUS status;
    for (BOOL ok = first ? FtpGetFirstFileA(h, &status) : FtpGetNextFileA(h, &status); ok;
         ok = FtpGetNextFileA(h, &status))
        names.push_back(status.szFileName);
    return names;
}

struct ListingCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> entries;
};

TEST_P(ListingStreams, ListingsHoweverTheyArrive) {
    std::string file = kFile, dir = kDir;
    // In the split case the first chunk stops after 20 bytes and the second holds the end of one
    // line and the first 5 bytes of the next, so the reader has to keep a partial line from one
    // receive to the next.
    const ListingCase cases[] = {
        {"CRLF", {"total 8\r\n" + file + "\r\n" + dir + "\r\n"}, {"old.txt", "sub dir"}},
        {"LF", {"total 8\n" + file + "\n" + dir + "\n"}, {"old.txt", "sub dir"}},
        {"split mid-line",
         {file.substr(0, 20), file.substr(20) + "\r\n" + dir.substr(0, 5), dir.substr(5) + "\r\n"},
         {"old.txt", "sub dir"}},
        {"last line without LF is dropped", {file + "\r\n" + dir}, {"old.txt"}},
        {"unparsable line in the middle",
         {file + "\r\ngarbage here\r\n" + dir + "\r\n"},
         {"old.txt", "sub dir"}},
        {"total after an entry goes to the parser",
         {file + "\r\ntotal 8\r\n" + dir + "\r\n"},
         {"old.txt", "sub dir"}},
        {"over-long line is dropped, the rest kept",
         {file + "\r\n" + std::string(3000, 'x') + "\r\n" + dir + "\r\n"},
         {"old.txt", "sub dir"}},
    };
    // One login serves all the cases, so each case also shows that opening a listing discards the
    // entries of the one before.
    HCLIENT h = Login();
    for (const auto& c : cases) {
        server.Once("LIST", Download{.chunks = c.chunks, .pause = Millis(15)});
        ASSERT_EQ(FtpOpenDirectoryA(h, nullptr), 150) << c.name;
        EXPECT_EQ(Names(h), c.entries) << c.name;
        EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_ENDOFLIST)) << c.name;
        EXPECT_EQ(FtpCloseDirectory(h), 226) << c.name;
    }
    FtpDisconnect(h);
}

TEST_P(ListingStreams, EntriesStayAfterCloseAndWalkAgainWithoutTraffic) {
    server.Once("LIST", Download{.chunks = {std::string(kFile) + "\r\n" + kDir + "\r\n"}});
    HCLIENT h = Login();
    FTPFILESTATUS status;
    // Before any listing was opened the two calls fail differently: next reports the end of the
    // list, first reports that there is no list.
    EXPECT_FALSE(FtpGetNextFileA(h, &status));
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_ENDOFLIST));
    EXPECT_FALSE(FtpGetFirstFileA(h, &status));
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_NOFILELIST));

    ASSERT_EQ(FtpOpenDirectoryA(h, "pub"), 150);
    // Only one entry is fetched before the close, so the second line never becomes a stored entry.
    ASSERT_TRUE(FtpGetFirstFileA(h, &status));
    EXPECT_STREQ(status.szFileName, "old.txt");
    EXPECT_EQ(status.dwFileSize, 1234u);
    EXPECT_EQ(status.stFileDate.wYear, 2001);
    EXPECT_EQ(FtpCloseDirectory(h), 226);
    // Counted after the close, so that commands sent by the close itself are not blamed on the
    // walks below.
    std::size_t sent = server.Commands().size();

    EXPECT_EQ(Names(h), std::vector<std::string>{"old.txt"}) << "what was read before the close";
    FTPFILESTATUSW wide;
    ASSERT_TRUE(FtpGetFirstFileW(h, &wide));
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide.szFileName)), u"old.txt");
    EXPECT_EQ(server.Commands().size(), sent) << "no traffic for the walk";
    EXPECT_FALSE(FtpGetFirstFileA(h, nullptr));
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    EXPECT_EQ(CommandsAfterLogin(), (Lines{"SYST", "PWD", "PASV", "LIST pub", "TYPE A", "QUIT"}));
}

// A window handler may release the client while the listing waits for its
// next line. The call ends with the handle's error, and everything the client
// held goes with it once the call is out: its entries, its buffers, its TLS
// (the sanitizer build shows anything left behind).
constexpr UINT kPoke = QNF_WM_USER + 1;
// A window procedure is a plain function and cannot capture anything, so each test passes its
// action to PokeWindow through this global.
std::function<void()> g_onPoke;

QNFLRESULT PokeWindow(QNFHWND, uint32_t msg, QNFWPARAM, QNFLPARAM) {
    if (msg == kPoke && g_onPoke) g_onPoke();
    return 0;
}

TEST_P(ListingStreams, HandlerReleasingTheClientMidListingEndsTheCall) {
    // The pause keeps the second line back, so that the next call really has to wait and the
    // posted message is handled during that wait.
    server.Once("LIST",
                Download{.chunks = {std::string(kFile) + "\r\n", std::string(kDir) + "\r\n"},
                         .pause = Millis(300)});
    HCLIENT h = Login();
    ASSERT_EQ(FtpOpenDirectoryA(h, nullptr), 150);
    FTPFILESTATUS status;
    ASSERT_TRUE(FtpGetFirstFileA(h, &status));
    EXPECT_STREQ(status.szFileName, "old.txt");

    QNFHWND window = QnfWinCreateWindow(PokeWindow, nullptr);
    g_onPoke = [&] { EXPECT_EQ(FtpDisconnect(h), 0); };
    QnfWinPostMessage(window, kPoke, 0, 0);  // runs while the next line is awaited
    EXPECT_FALSE(FtpGetNextFileA(h, &status));
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
    // The lambda refers to h and must not outlive this test.
    g_onPoke = nullptr;
    QnfWinDestroyWindow(window);
    EXPECT_FALSE(FtpGetFirstFileA(h, &status)) << "the handle stays invalid";
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
}

TEST_P(ListingStreams, NameOnlyListingSwitchesTypeAndBack) {
    server.Once("NLST", Download{.chunks = {"a.txt\r\nb c.txt\r\n"}});
    HCLIENT h = Login();
    ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
    ASSERT_EQ(FtpFileListA(h, "", 1), 150);
    // In a name-only listing the name ends at the first blank: "b c.txt" gives "b".
    EXPECT_EQ(Names(h), (std::vector<std::string>{"a.txt", "b"}));
    EXPECT_EQ(FtpCloseDirectory(h), 226);
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    EXPECT_EQ(CommandsAfterLogin(),
              (Lines{"SYST", "PWD", "TYPE I", "TYPE A", "PASV", "NLST", "TYPE I", "QUIT"}));
}

// Plain only: the file stream is closed before its bytes were read (see the file stream
// tests).
TEST_F(StreamTest, ListingRefusals) {
    // The two answers are used in order. The 550 is reported as an access error; the 226 is a
    // success code, but no transfer was started, so the open still fails, with ERROR_FTP_DATAOPEN.
    server.Once("LIST", "550 No files found");
    server.Once("LIST", "226 Nothing to send");
    HCLIENT h = Login();
    EXPECT_EQ(FtpOpenDirectoryA(h, "none"), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_ACCESS));
    EXPECT_EQ(FtpOpenDirectoryA(h, "none"), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_DATAOPEN));
    EXPECT_EQ(FtpCloseDirectory(h), 0) << "nothing open";
    ASSERT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), 150);
    EXPECT_EQ(FtpCloseDirectory(h), FTP_ERROR) << "a file, not a listing";
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_NOFILELIST));
    EXPECT_EQ(FtpCloseFile(h), 226);
    FtpDisconnect(h);
}

TEST_P(ListingStreams, MaskAndFormatSettings) {
    HCLIENT h = Login();
    EXPECT_EQ(FtpGetDirectoryFormat(h), FTP_DIRECTORY_AUTO);
    // An over-long mask is cut to 255 characters without an error.
    EXPECT_EQ(FtpSetFileMaskA(h, std::string(300, 'm').c_str()), 0);
    char mask[512];
    EXPECT_EQ(FtpGetFileMaskA(h, mask, sizeof mask), 255);
    // The size includes the terminating null: 4 bytes hold three characters, and a size of 0 has
    // no room even for the null, so it is an error.
    EXPECT_EQ(FtpGetFileMaskA(h, mask, 4), 3);
    EXPECT_STREQ(mask, "mmm");
    EXPECT_EQ(FtpGetFileMaskA(h, mask, 0), FTP_ERROR);
    EXPECT_EQ(FtpSetFileMaskA(h, nullptr), 0);
    EXPECT_EQ(FtpGetFileMaskA(h, mask, sizeof mask), 0);

    // An unknown format makes every line fail to parse.
    EXPECT_EQ(FtpSetDirectoryFormat(h, 9), 0);
    server.Once("LIST", Download{.chunks = {std::string(kFile) + "\r\n"}});
    // Opening and closing still succeed with the unknown format; the only sign of it is that the
    // walk finds no entries.
    ASSERT_EQ(FtpOpenDirectoryA(h, nullptr), 150);
    EXPECT_TRUE(Names(h).empty());
    EXPECT_EQ(FtpCloseDirectory(h), 226);
    FtpDisconnect(h);
}

}  // namespace
}  // namespace qnf::test
