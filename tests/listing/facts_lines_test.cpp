// Machine-readable listing lines: the facts of MLSD and MLST. Rows marked with
// a server name are what that server really sent for a prepared tree.
#include <gtest/gtest.h>

#include "listing/listing_date.h"
#include "listing/listing_parser.h"
#include "listing_fixture.h"

namespace qnf::test {
namespace {

// Parses MLSD and MLST fact lines into entries and compares what comes out with tables of expected
// values. The fixture fixes the directory format before each of its tests, so Parse reads the line
// as facts without having to recognise a layout. One table holds lines that must give an entry,
// with a null or zero expected where the line lacks a fact; the other holds lines that must give
// none and set the parse error. The last test needs no listing and calls the time reader directly.
struct FactsLine {
    const char* label;
    const char* line;
    const char* name;
    // Zero when the line has no usable size: "size=abc" gives 0 and the line is still accepted. A
    // directory takes its size from sizd, as in the row that expects 60.
    std::uint64_t size;
    bool directory;
    bool link;
    const char* target;  // null: none
    const char* owner;   // null: none
    const char* group;
    // The octal digits of the mode are kept as hexadecimal digits, so UNIX.mode=0644 becomes
    // 0x644, and a link adds 0x1000, so 0777 becomes 0x1777. Without a mode the perm letters fill
    // the owner digit alone: "rw" gives 0x600 and "elc" on a directory 0x700. Where both facts are
    // present the mode decides.
    DWORD perms;
    const char* date;  // YYYY-MM-DD hh:mm:ss, or "" for none
};

// The name is what follows the blank after the facts: " lonely name " keeps its trailing blank,
// while a final CR is dropped. Owner and group names win over numbers, so UNIX.ownername=ftptest
// is expected rather than 1001; the uid and gid serve when they are all there is.
const FactsLine kAccepted[] = {
    {"proftpd, 5 GiB file",
     "modify=20200229235900;perm=adfrw;size=5368709120;type=file;unique=1CUA;UNIX.group=1001;"
     "UNIX.groupname=ftptest;UNIX.mode=0644;UNIX.owner=1001;UNIX.ownername=ftptest; "
     "big-5GiB.sparse",
     "big-5GiB.sparse", 5368709120ull, false, false, nullptr, "ftptest", "ftptest", 0x644,
     "2020-02-29 23:59:00"},
    {"proftpd, symbolic link",
     "modify=20261222152837;perm=adfrw;size=10;type=OS.unix=symlink;unique=1CU5;UNIX.group=1001;"
     "UNIX.groupname=ftptest;UNIX.mode=0777;UNIX.owner=1001;UNIX.ownername=ftptest; "
     "link-to-normal",
     "link-to-normal", 10, false, true, nullptr, "ftptest", "ftptest", 0x1777,
     "2026-12-22 15:28:37"},
    {"proftpd, directory",
     "modify=20190102030405;perm=flcdmpe;type=dir;unique=1CU4;UNIX.group=1001;"
     "UNIX.groupname=ftptest;UNIX.mode=0755;UNIX.owner=1001;UNIX.ownername=ftptest; subdir",
     "subdir", 0, true, false, nullptr, "ftptest", "ftptest", 0x755, "2019-01-02 03:04:05"},
    {"proftpd, name with blanks",
     "modify=20261222152837;perm=adfrw;size=15;type=file;unique=1CU6;UNIX.group=1001;"
     "UNIX.groupname=ftptest;UNIX.mode=0644;UNIX.owner=1001;UNIX.ownername=ftptest; file with "
     "spaces.txt",
     "file with spaces.txt", 15, false, false, nullptr, "ftptest", "ftptest", 0x644,
     "2026-12-22 15:28:37"},
    {"pure-ftpd, 5 GiB file",
     "type=file;size=5368709120;modify=20200229235900;UNIX.mode=0644;UNIX.uid=1001;UNIX.gid=1001;"
     "unique=1cga; big-5GiB.sparse",
     "big-5GiB.sparse", 5368709120ull, false, false, nullptr, "1001", "1001", 0x644,
     "2020-02-29 23:59:00"},
    {"pure-ftpd, link without its target",
     "type=OS.unix=slink:;size=10;modify=20261222152837;UNIX.mode=0777;UNIX.uid=1001;"
     "UNIX.gid=1001;unique=1cg7; link-to-normal",
     "link-to-normal", 10, false, true, nullptr, "1001", "1001", 0x1777, "2026-12-22 15:28:37"},
    {"pure-ftpd, directory size from sizd",
     "type=dir;sizd=60;modify=20190102030405;UNIX.mode=0755;UNIX.uid=1001;UNIX.gid=1001;"
     "unique=1cg4; subdir",
     "subdir", 60, true, false, nullptr, "1001", "1001", 0x755, "2019-01-02 03:04:05"},
    {"link with its target, facts in any case", "TYPE=os.UNIX=slink:/srv/data;Size=7; data", "data",
     7, false, true, "/srv/data", nullptr, nullptr, 0x1000, ""},
    {"perm gives owner bits without a mode", "type=file;perm=rw;size=1; a", "a", 1, false, false,
     nullptr, nullptr, nullptr, 0x600, ""},
    {"directory perm letters", "type=dir;perm=elc; d", "d", 0, true, false, nullptr, nullptr,
     nullptr, 0x700, ""},
    {"no facts at all", " lonely name ", "lonely name ", 0, false, false, nullptr, nullptr, nullptr,
     0, ""},
    {"fraction of a second and a CR", "modify=20010615123456.789;type=file; x\r", "x", 0, false,
     false, nullptr, nullptr, nullptr, 0, "2001-06-15 12:34:56"},
    {"malformed time and size are passed over", "modify=2001;size=abc;type=file;unknown; y", "y", 0,
     false, false, nullptr, nullptr, nullptr, 0, ""},
};

std::string DateText(const SYSTEMTIME& d) {
    // A zero year marks an entry without a date, which the table writes as an empty string.
    if (d.wYear == 0) return "";
    char text[64];
    // Six 16-bit numbers of at most five digits, five separators and the terminator need 36 bytes,
    // so the buffer cannot overflow even with nonsense in the record. Milliseconds are left out,
    // so the row with ".789" compares whole seconds only.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", d.wYear, d.wMonth, d.wDay,
                  d.wHour, d.wMinute, d.wSecond);
    return text;
}

class FactsLines : public ListingTest {
  protected:
    void SetUp() override {
        ListingTest::SetUp();
        listing->directoryFormat = FTP_DIRECTORY_MLSD;
    }
};

TEST_F(FactsLines, AcceptedLines) {
    for (const FactsLine& c : kAccepted) {
        SCOPED_TRACE(c.label);
        EntryPtr e = Parse(c.line);
        // Must be an ASSERT, because the checks below dereference the entry. A failure ends the
        // test at this row, and the trace names it.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(Text(e->lpszName), Text(c.name));
        EXPECT_EQ(e->qwFileSize, c.size);
        EXPECT_EQ(e->bIsDirectory != 0, c.directory);
        EXPECT_EQ(e->bIsLink != 0, c.link);
        // Target, owner and group may be null, and comparing bare char pointers would compare
        // addresses, so both sides go through Text.
        EXPECT_EQ(Text(e->lpszLinkTarget), Text(c.target));
        EXPECT_EQ(Text(e->lpszOwner), Text(c.owner));
        EXPECT_EQ(Text(e->lpszGroup), Text(c.group));
        EXPECT_EQ(e->dwFilePerms, c.perms);
        EXPECT_EQ(DateText(e->stFileDate), c.date);
        EXPECT_EQ(listing->directoryFormat, static_cast<DWORD>(FTP_DIRECTORY_MLSD));
    }
}

TEST_F(FactsLines, RejectedLines) {
    // The first three lines describe the listed directory itself or its parent, in either letter
    // case. The last three have facts but no name: no blank at all, nothing after the blank, or
    // only a CR after it.
    const char* lines[] = {
        "modify=20261222152837;perm=flcdmpe;type=cdir;unique=1CU3;UNIX.mode=0755; .",
        "type=pdir;sizd=60;modify=20261222152837;UNIX.mode=0755;unique=1cg2; ..",
        "type=CDIR; /home/ftptest",
        "type=file;size=1;",
        "type=file;size=1; ",
        "type=file;size=1; \r",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Parse(line), nullptr);
        EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_PARSELIST));
    }
}

// A facts listing on a client whose LIST format is automatic: its lines are
// read as facts, and the next LIST still recognises its own layout.
TEST_F(ListingTest, FactsLinesLeaveTheAutomaticFormatAlone) {
    ASSERT_EQ(listing->directoryFormat, static_cast<DWORD>(FTP_DIRECTORY_AUTO));
    EntryPtr facts(ParseListingLineAs(*listing, serverType, FTP_DIRECTORY_MLSD,
                                      "type=file;size=7;modify=20200229235959; notes.txt"));
    ASSERT_NE(facts, nullptr);
    EXPECT_EQ(Text(facts->lpszName), Text("notes.txt"));
    EXPECT_EQ(facts->qwFileSize, 7u);
    EXPECT_EQ(listing->directoryFormat, static_cast<DWORD>(FTP_DIRECTORY_AUTO));

    EntryPtr unix = Parse("-rw-r--r--   1 bob  staff   12 Mar  1 10:00 plain.txt");
    ASSERT_NE(unix, nullptr);
    EXPECT_EQ(Text(unix->lpszName), Text("plain.txt"));
    EXPECT_EQ(listing->directoryFormat, static_cast<DWORD>(FTP_DIRECTORY_UNIX));
}

TEST(FactTime, ValidAndInvalidTimes) {
    SYSTEMTIME t{};
    ASSERT_TRUE(ReadFactTime("20200229235960", &t));
    EXPECT_EQ(t.wSecond, 60) << "a leap second";
    EXPECT_EQ(t.wDayOfWeek, 6) << "29 February 2020 was a Saturday";
    ASSERT_TRUE(ReadFactTime("19991231000000.5", &t));
    EXPECT_EQ(t.wMilliseconds, 500);
    // In order: empty, 13 digits, month 13, day 0, hour 24, minute 60, a letter as the last digit,
    // a letter after 14 good digits, and a year before 1601, where SYSTEMTIME begins.
    for (const char* bad :
         {"", "2020022923590", "20201329000000", "20200200000000", "20200101240000",
          "20200101006000", "2020010100000x", "20200101000000x", "16000101000000"}) {
        SYSTEMTIME untouched{};
        // The marker shows that a refused time leaves the caller's record as it was, with no
        // half-read date in it.
        untouched.wYear = 7;
        EXPECT_FALSE(ReadFactTime(bad, &untouched)) << bad;
        EXPECT_EQ(untouched.wYear, 7) << bad;
    }
}

}  // namespace
}  // namespace qnf::test
