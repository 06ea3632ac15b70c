// Handing entries out as FTPFILESTATUS and FTPFILESTATUSW records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "listing/file_status.h"
#include "listing/listing_parser.h"
#include "listing_fixture.h"
#include "support/wide_text.h"

namespace qnf::test {
namespace {

// Parses a listing line, copies the entry into a narrow record and, in the later tests, widens
// that record to UTF-16. The records are filled with junk beforehand where it matters, so a field
// the code forgets to write or clear shows up. The tests cover the copied values, missing texts,
// texts longer than their fields and the conversion of characters.
class FileStatus : public ListingTest {
  protected:
    FTPFILESTATUS FillFrom(const std::string& line) {
        FTPFILESTATUS status;
        std::memset(&status, 0x55, sizeof status);  // stale caller data
        EntryPtr entry = Parse(line);
        EXPECT_NE(entry, nullptr) << line;
        // EXPECT_NE records a failure but goes on, and an ASSERT cannot be used in a function that
        // returns a value. The guard keeps a failed parse from being dereferenced.
        if (entry) FillFileStatus(*entry, &status);
        return status;
    }
};

// String comparison stops at the first terminator, so stale bytes behind it would go unnoticed;
// this looks at every byte.
bool AllZero(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

TEST_F(FileStatus, CopiesEveryFieldAndReportsALinkAsADirectory) {
    serverType = FTP_SERVER_UNIX;
    FTPFILESTATUS s = FillFrom("lrwxrwxrwx 3 root staff 11 Jan 15 2001 current -> release-2.1");
    EXPECT_STREQ(s.szFileName, "current");
    EXPECT_STREQ(s.szFileOwner, "root");
    EXPECT_STREQ(s.szFileGroup, "staff");
    EXPECT_EQ(s.bIsDirectory, 1);
    EXPECT_EQ(s.dwFileSize, 11u);
    EXPECT_EQ(s.dwFileLinks, 3u);
    EXPECT_EQ(s.dwFilePerms, 0x1777u);
    EXPECT_EQ(s.stFileDate.wYear, 2001);
    EXPECT_EQ(s.stFileDate.wMonth, 1);
    EXPECT_EQ(s.stFileDate.wDay, 15);
    EXPECT_EQ(s.stFileDate.wDayOfWeek, 1);
    // The rest of each text field is cleared, not left from the caller.
    EXPECT_TRUE(AllZero(s.szFileName + 7, sizeof s.szFileName - 7));
}

TEST_F(FileStatus, MissingTextsLeaveTheirFieldsEmpty) {
    serverType = FTP_SERVER_MSDOS;
    FTPFILESTATUS s = FillFrom("12-01-1999 12:05AM 73728 SETUP.EXE");
    EXPECT_TRUE(AllZero(s.szFileOwner, sizeof s.szFileOwner));
    EXPECT_TRUE(AllZero(s.szFileGroup, sizeof s.szFileGroup));
    EXPECT_EQ(s.bIsDirectory, 0);
    EXPECT_EQ(s.dwFileVersion, 0u);
    EXPECT_EQ(s.dwFilePerms, 0x555u);
    // The line gives hours and minutes only. Seconds and milliseconds must be written as zero, or
    // the 0x55 filling would remain in them.
    EXPECT_EQ(s.stFileDate.wSecond, 0);
    EXPECT_EQ(s.stFileDate.wMilliseconds, 0);
}

TEST_F(FileStatus, LongTextsAreCutToTheirFields) {
    serverType = FTP_SERVER_UNIX;
    std::string owner(70, 'o'), group(64, 'g'), name(600, 'n');
    FTPFILESTATUS s = FillFrom("-rw-r--r-- 1 " + owner + " " + group + " 1 Mar 1 2002 " + name);
    // One byte of each field is kept for the terminator: 63 of the 70 owner letters fit, the
    // 64-letter group loses exactly one, and the name is cut from 600 to 511.
    EXPECT_EQ(std::string(s.szFileOwner), owner.substr(0, 63));
    EXPECT_EQ(std::string(s.szFileGroup), group.substr(0, 63));
    EXPECT_EQ(std::string(s.szFileName), name.substr(0, 511));
}

TEST_F(FileStatus, CutNeverSplitsACharacter) {
    serverType = FTP_SERVER_UNIX;
    // 510 ASCII bytes, then a two-byte character that would end at byte 512.
    std::string name = std::string(510, 'a') + "\xC3\xA9" + "tail";
    FTPFILESTATUS s = FillFrom("-rw-r--r-- 1 a b 1 Mar 1 2002 " + name);
    // The field has room for 511 bytes of text, so a plain cut would keep 0xC3 without its second
    // byte and leave invalid UTF-8. The whole character is dropped instead, one byte short of the
    // limit.
    EXPECT_EQ(std::string(s.szFileName), std::string(510, 'a'));
}

TEST_F(FileStatus, WideRecordHoldsTheSameValues) {
    serverType = FTP_SERVER_UNIX;
    FTPFILESTATUS s = FillFrom(
        "drwxr-x--- 2 j\xC3\xBCrgen staff 4096 Nov 3 09:41 Gr\xC3\xB6\xC3\x9F"
        "e \xF0\x9F\x93\x81");
    FTPFILESTATUSW w;
    std::memset(&w, 0x55, sizeof w);
    WidenFileStatus(s, &w);
    EXPECT_EQ(U16(w.szFileName), u"Gr\u00F6\u00DFe \U0001F4C1");
    EXPECT_EQ(U16(w.szFileOwner), u"j\u00FCrgen");
    EXPECT_EQ(U16(w.szFileGroup), u"staff");
    EXPECT_EQ(w.szFileName[10], 0);
    EXPECT_EQ(w.szFileName[511], 0);  // cleared beyond the text
    EXPECT_EQ(w.bIsDirectory, 1);
    EXPECT_EQ(w.dwFileSize, 4096u);
    EXPECT_EQ(w.dwFileLinks, 2u);
    EXPECT_EQ(w.dwFilePerms, 0x750u);
    EXPECT_EQ(std::memcmp(&w.stFileDate, &s.stFileDate, sizeof(SYSTEMTIME)), 0);
}

TEST_F(FileStatus, WideNameOfMaximalLengthStaysTerminated) {
    FTPFILESTATUS s{};
    std::memset(s.szFileName, 'x', 511);
    FTPFILESTATUSW w;
    WidenFileStatus(s, &w);
    EXPECT_EQ(U16(w.szFileName).size(), 511u);
}

}  // namespace
}  // namespace qnf::test
