// The MLSD directory format: MLSD for listings, MLST for one file's status.
#include <algorithm>

#include "support/stream_fixture.h"
#include "support/wide_text.h"

namespace qnf::test {
namespace {

// Runs the public calls against a scripted server and checks both the decoded records and the
// commands the client sent. With the MLSD format set, opening a directory sends MLSD and a status
// query sends MLST, and the same kind of fact line feeds both results. The second test reads a
// file's time from MDTM replies, good and bad. The command log is examined after the server has
// seen the disconnect, so that it is complete.
TEST_F(StreamTest, MlsdListingAndMlstStatus) {
    server.On("MLSD",
              Download{.chunks = {"type=cdir;modify=20261222152837;UNIX.mode=0755; .\r\n"
                                  "type=pdir;modify=20261222152837;UNIX.mode=0755; ..\r\n"
                                  "type=file;size=5368709120;modify=20200229235959;"
                                  "UNIX.mode=0644;UNIX.uid=1001;UNIX.gid=1002; big file\r\n",
                                  "type=dir;modify=20190102030405;UNIX.mode=0755; subdir\r\n"}});
    server.On("MLST",
              "250-Start of list for old-2001.bin\r\n"
              " modify=20010615123456;perm=adfrw;size=2048;type=file;UNIX.mode=0644; "
              "/fixture/old-2001.bin\r\n"
              "250 End of list");
    HCLIENT h = Login();
    ASSERT_EQ(FtpSetDirectoryFormat(h, FTP_DIRECTORY_MLSD), 0);
    ASSERT_EQ(FtpOpenDirectoryA(h, "fixture"), 150);
    FTPFILESTATUSEX entry;
    ASSERT_TRUE(FtpGetFirstFileExA(h, &entry));
    EXPECT_STREQ(entry.szFileName, "big file") << "the listed directory and its parent are skipped";
    EXPECT_EQ(entry.qwFileSize, 5368709120ull);
    EXPECT_EQ(entry.stFileDate.wSecond, 59);
    EXPECT_EQ(entry.dwFilePerms, 0x644u);
    EXPECT_STREQ(entry.szFileOwner, "1001");
    EXPECT_STREQ(entry.szFileGroup, "1002");
    ASSERT_TRUE(FtpGetNextFileExA(h, &entry));
    EXPECT_STREQ(entry.szFileName, "subdir");
    EXPECT_EQ(entry.bIsDirectory, 1);
    EXPECT_FALSE(FtpGetNextFileExA(h, &entry));
    EXPECT_EQ(FtpCloseDirectory(h), 226);

    FTPFILESTATUS status;
    ASSERT_TRUE(FtpGetFileStatusA(h, "old-2001.bin", &status));
    EXPECT_STREQ(status.szFileName, "old-2001.bin");
    EXPECT_EQ(status.dwFileSize, 2048u);
    EXPECT_EQ(status.stFileDate.wYear, 2001);
    EXPECT_EQ(status.stFileDate.wSecond, 56);
    EXPECT_EQ(FtpGetDirectoryFormat(h), FTP_DIRECTORY_MLSD);
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    Lines lines = CommandsAfterLogin();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "MLSD fixture"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "MLST old-2001.bin"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "STAT old-2001.bin"), lines.end());
}

TEST_F(StreamTest, ModificationTimeFromMdtm) {
    server.Once("MDTM", "213 20010615123456");
    server.Once("MDTM", "213 20010615123456.25");
    server.Once("MDTM", "550 No such file");
    server.Once("MDTM", "213 yesterday");
    HCLIENT h = Login();
    SYSTEMTIME t{};
    ASSERT_EQ(FtpGetFileTimeA(h, "old-2001.bin", &t), 213);
    EXPECT_EQ(t.wYear, 2001);
    EXPECT_EQ(t.wMonth, 6);
    EXPECT_EQ(t.wDay, 15);
    EXPECT_EQ(t.wHour, 12);
    EXPECT_EQ(t.wMinute, 34);
    EXPECT_EQ(t.wSecond, 56);
    EXPECT_EQ(t.wDayOfWeek, 5);
    ASSERT_EQ(FtpGetFileTimeW(h, W(u"old-2001.bin"), &t), 213);
    EXPECT_EQ(t.wMilliseconds, 250);
    SYSTEMTIME untouched{};
    EXPECT_EQ(FtpGetFileTimeA(h, "missing", &untouched), FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_ACCESS));
    EXPECT_EQ(FtpGetFileTimeA(h, "odd", &untouched), FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_UNEXPECTED));
    EXPECT_EQ(untouched.wYear, 0);
    EXPECT_EQ(FtpGetFileTimeA(h, "", &t), FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    EXPECT_EQ(FtpGetFileTimeA(h, "x", nullptr), FTP_ERROR);
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    Lines lines = CommandsAfterLogin();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("MDTM", 0) == 0; }),
              4)
        << "nothing sent for the refused arguments";
}

}  // namespace
}  // namespace qnf::test
