// Lines the parser must reject: no entry, ERROR_FTP_PARSELIST, and the
// directory format as detected (or not) from the line.
#include <gtest/gtest.h>

#include "frame/errors.h"
#include "listing/client_parsing.h"
#include "listing_fixture.h"

namespace qnf::test {
namespace {

// Runs a table of lines that the parser must turn down and checks the whole outcome of each: no
// entry, the parse error, the directory format left behind and an empty line buffer. Every row
// sets the server type and the format first, because both decide which layout is tried. The format
// is checked apart from the rejection, since a line can be recognised as one layout and still fail
// to parse in it. A null line is tested separately, as it gives a different error.
struct RejectedLine {
    const char* label;
    int serverType;
    DWORD format;  // before the line
    const char* line;
    DWORD formatAfter;
    BOOL nameOnly = 0;
};

// kAuto as the starting format asks the parser to detect the layout; any other value holds it to
// that layout, even when the line plainly has another one.
constexpr DWORD kAuto = FTP_DIRECTORY_AUTO;
constexpr DWORD kUnix = FTP_DIRECTORY_UNIX;
constexpr DWORD kDos = FTP_DIRECTORY_MSDOS;
constexpr DWORD kVms = FTP_DIRECTORY_VMS;
constexpr DWORD kSterling1 = FTP_DIRECTORY_STERLING_1;
constexpr DWORD kSterling2 = FTP_DIRECTORY_STERLING_2;

// Compare the two formats of a row: kAuto to kUnix means that the layout was recognised before the
// line failed, kAuto to kAuto that nothing was. The server type can be enough, as with "01011999
// 07:15 1 a", which becomes kDos for an MS-DOS server despite its missing dashes. It can also be
// required: a complete VMS line from an unknown server stays kAuto. A Sterling flag word of ten
// characters selects kSterling2 and one of thirteen kSterling1, so the rows that force the
// opposite format are rejected.
const RejectedLine kRejected[] = {
    {"empty line", FTP_SERVER_UNKNOWN, kAuto, "", kAuto},
    {"separators only", FTP_SERVER_UNIX, kAuto, "  \t\r\n", kAuto},
    {"NLST: separators only", FTP_SERVER_UNIX, kAuto, "   \r", kAuto, 1},
    {"total line from a UNIX server sets no format", FTP_SERVER_UNIX, kAuto, "total 12\r", kAuto},
    {"total line under the UNIX format", FTP_SERVER_UNIX, kUnix, "total 12\r", kUnix},
    {"MS-DOS line under the UNIX format", FTP_SERVER_MSDOS, kUnix,
     "03-14-03 04:12PM <DIR> Old Reports", kUnix},
    {"MS-DOS line from a UNIX server", FTP_SERVER_UNIX, kAuto, "03-14-03 04:12PM <DIR> Old Reports",
     kAuto},
    {"VMS line from an unknown server", FTP_SERVER_UNKNOWN, kAuto,
     "BACKUP.DIR;1 3 12-MAR-2002 17:05:33 [STAFF,JONES] (RWE,RWE,RE,E)", kAuto},
    {"prose is no listing", FTP_SERVER_UNIX, kAuto, "hello world", kAuto},
    {"ten digits are neither UNIX nor Sterling", FTP_SERVER_UNKNOWN, kAuto, "1234567890 x", kAuto},
    {"unknown directory format", FTP_SERVER_UNIX, 9, "-rw-r--r-- 1 a b 1 Mar 1 2002 x", 9},

    // UNIX: the format found from the line stays although the line is rejected.
    {"UNIX month Sept", FTP_SERVER_UNIX, kAuto, "-rw-r--r-- 1 a b 1 Sept 1 2002 x", kUnix},
    {"UNIX month September", FTP_SERVER_UNIX, kAuto, "-rw-r--r-- 1 a b 1 September 1 2002 x",
     kUnix},
    {"UNIX one name column, no month after the size", FTP_SERVER_UNIX, kUnix,
     "-rw-r--r-- 1 a 1 Sept 1 2002 x", kUnix},
    {"UNIX without a name", FTP_SERVER_UNIX, kAuto, "-rw-r--r-- 1 a b 1 Mar 1 2002\r", kUnix},
    {"UNIX name only after the line end", FTP_SERVER_UNIX, kUnix,
     "-rw-r--r-- 1 a b 1 Mar 1 2002\r\nx", kUnix},
    {"UNIX without time or year", FTP_SERVER_UNIX, kUnix, "-rw-r--r-- 1 a b 1 Mar 1", kUnix},
    {"UNIX cut after the owner", FTP_SERVER_UNIX, kUnix, "-rw-r--r-- 1 a", kUnix},
    {"UNIX permission string alone", FTP_SERVER_UNIX, kAuto, "drwxr-xr-x", kUnix},

    {"MS-DOS three-digit year", FTP_SERVER_MSDOS, kDos, "01-01-999 07:15 1 a", kDos},
    {"MS-DOS date without dashes", FTP_SERVER_MSDOS, kAuto, "01011999 07:15 1 a", kDos},
    {"MS-DOS date with one dash", FTP_SERVER_MSDOS, kDos, "01-011999 07:15 1 a", kDos},
    {"MS-DOS time without a colon", FTP_SERVER_MSDOS, kDos, "01-01-99 0715PM 1 a", kDos},
    {"MS-DOS without size", FTP_SERVER_MSDOS, kDos, "01-01-99 07:15", kDos},
    {"MS-DOS without a name", FTP_SERVER_MSDOS, kDos, "01-01-99 07:15 100\r", kDos},

    {"VMS month not a name", FTP_SERVER_VMS, kVms, "A.TXT;1 1 1-FOO-2000 12:00", kVms},
    {"VMS month SEPT", FTP_SERVER_VMS, kVms, "A.TXT;1 1 1-SEPT-2000 12:00", kVms},
    {"VMS date without dashes", FTP_SERVER_VMS, kVms, "A.TXT;1 1 1JAN2000 12:00", kVms},
    {"VMS three-digit year", FTP_SERVER_VMS, kVms, "A.TXT;1 1 1-JAN-200 12:00", kVms},
    {"VMS date with nothing after it", FTP_SERVER_VMS, kAuto, "A.TXT;1 1 1-JAN-2000", kVms},
    {"VMS owner without closing bracket", FTP_SERVER_VMS, kVms,
     "A.TXT;1 1 1-JAN-2000 12:00 [A,B (RWE,RWE,RE,E)", kVms},
    {"VMS owner without protection", FTP_SERVER_VMS, kVms, "A.TXT;1 1 1-JAN-2000 12:00 [A,B]",
     kVms},
    {"VMS protection not in parentheses", FTP_SERVER_VMS, kVms,
     "A.TXT;1 1 1-JAN-2000 12:00 [A,B] RWE,RWE,RE,E", kVms},
    {"VMS protection with one comma", FTP_SERVER_VMS, kVms,
     "A.TXT;1 1 1-JAN-2000 12:00 [A,B] (RWE,RWE)", kVms},

    {"Sterling 1 format, ten-letter flag word", FTP_SERVER_UNKNOWN, kSterling1,
     "-ART------ 1 MAILBOX1 ACCT7 20480 Mar 10 2002 PAYROLL.DAT", kSterling1},
    {"Sterling 2 format, thirteen-letter flag word", FTP_SERVER_UNKNOWN, kSterling2,
     "-ART------TCP B MAILBOX1 ACCT7 20480 Mar 10 16:12 PAYROLL.DAT", kSterling2},
    {"Sterling flag word with a digit", FTP_SERVER_UNKNOWN, kSterling2,
     "-A1------- 1 M G 1 Mar 1 2002 n", kSterling2},
    {"Sterling month Sept", FTP_SERVER_UNKNOWN, kAuto, "-ART------ 1 M G 1 Sept 1 2002 n",
     kSterling2},
    {"Sterling without a name", FTP_SERVER_UNKNOWN, kAuto,
     "-ART------TCP B MAILBOX1 ACCT7 20480 Mar 10 16:12", kSterling1},
    {"Sterling cut after the group", FTP_SERVER_UNKNOWN, kSterling2, "-ART------ 1 M G",
     kSterling2},
};

// Inherits the fixed clock, the listing state and Parse; the separate name only gives these tests
// their own suite.
class RejectedLines : public ListingTest {};

TEST_F(RejectedLines, YieldNoEntryAndTheParseError) {
    for (const RejectedLine& row : kRejected) {
        SCOPED_TRACE(row.label);
        serverType = row.serverType;
        // All rows share one listing state, and the parser stores a detected format in it. Without
        // this reset a kAuto row could start with the format found by the row before.
        listing->directoryFormat = row.format;
        listing->nameOnly = row.nameOnly;
        // Clears the error of the previous row, which would otherwise let a row pass although the
        // parser had set none.
        SetLastError(ERROR_FTP_NONE);
        // Parse hands over a copy that lies outside the listing's own line buffer, so a VMS name
        // alone on its line could not be kept for joining here.
        EntryPtr entry = Parse(row.line);
        // Describe dereferences the entry, so it is called only when a line was wrongly accepted.
        // The checks are EXPECTs, so one bad row does not hide the rest.
        EXPECT_EQ(entry, nullptr) << row.label << ": " << (entry ? Describe(*entry) : "");
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FTP_PARSELIST)) << row.label;
        EXPECT_EQ(FormatName(listing->directoryFormat), FormatName(row.formatAfter)) << row.label;
        // A rejected line must leave nothing behind, or the reader would append the next line to
        // it.
        EXPECT_EQ(listing->lineFillCount, 0u) << row.label;
    }
}

TEST_F(RejectedLines, NullLineIsAParameterError) {
    // With a known format set, detection cannot be the cause of the failure.
    listing->directoryFormat = FTP_DIRECTORY_UNIX;
    SetLastError(ERROR_FTP_NONE);
    // Calls the parser directly, because Parse takes a std::string, which cannot be built from a
    // null pointer.
    EXPECT_EQ(ParseListingLine(*listing, serverType, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
}

}  // namespace
}  // namespace qnf::test
