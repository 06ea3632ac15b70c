// Lines the parser must accept, with every field it must produce. Rows marked
// with a server name are what that server really sent for a prepared tree.
#include <gtest/gtest.h>

#include "listing/listing_parser.h"
#include "listing_fixture.h"

namespace qnf::test {
namespace {

// Feeds single directory-listing lines to the parser and compares the resulting entry, and the
// format the listing ends up in, with a table row. Each row gives the state before the line
// (server type, format, name-only flag), the line itself and the expected outcome. The tables are
// grouped by listing style, and each TEST_F passes one table to CheckAll, which hands its rows one
// by one to Check. Check loads the row's state into the fixture, parses, and compares the entry as
// one text, so a new case normally needs just a new row.
struct AcceptedLine {
    const char* label;
    // Influences the result as well as the format: the same MS-DOS directory line gives
    // perms=0x666 for an MS-DOS server and 0x0 for an unknown one.
    int serverType;
    DWORD format;  // before the line
    const char* line;
    // With kAuto before the line this is the format the parser must detect and store. Name-only
    // rows expect kAuto to remain, since a bare name says nothing about the style.
    DWORD formatAfter;
    // The text separates a missing value from an empty one: owner=null means no owner was set,
    // owner=[] means it is an empty string. MS-DOS rows expect null, while a UNIX line with a
    // single name column expects [] for the owner.
    const char* expected;  // Describe() of the entry
    // Last and defaulted, so rows for full listings can leave it out; name-only rows append 1.
    BOOL nameOnly = 0;
};

// The starting state for detection. Rows that begin with a concrete format instead test parsing
// under a format already settled.
constexpr DWORD kAuto = FTP_DIRECTORY_AUTO;
constexpr DWORD kUnix = FTP_DIRECTORY_UNIX;
constexpr DWORD kDos = FTP_DIRECTORY_MSDOS;
constexpr DWORD kVms = FTP_DIRECTORY_VMS;
constexpr DWORD kSterling1 = FTP_DIRECTORY_STERLING_1;
constexpr DWORD kSterling2 = FTP_DIRECTORY_STERLING_2;

// UNIX permissions are written as one hex digit per octal digit, so rwxr-x--- is 0x750, and a link
// adds 0x1000, giving 0x1777 for a fully open one. A single name column fills the group and leaves
// the owner empty. VMS sizes count blocks of 512 bytes, so 3 blocks are 1536, and [STAFF,JONES]
// names the group first and the owner second. The first of the four VMS protection segments is not
// used: (RWE,RWE,RE,E) gives 7, 5 and 1 from the remaining three. A .DIR extension marks a
// directory and is removed from its name.
const AcceptedLine kWorkedExamples[] = {
    {"UNIX, two name columns", FTP_SERVER_UNKNOWN, kAuto,
     "-rwxr-x--- 1 alice staff 10240 Nov 3 09:41 report final.txt", kUnix,
     "name=[report final.txt] owner=[alice] group=[staff] size=10240 links=1 ver=0 perms=0x750 "
     "date=2002-11-03 09:41 wd=0"},
    {"UNIX, one name column, link", FTP_SERVER_UNKNOWN, kAuto,
     "lrwxrwxrwx 1 root 11 Jan 15 2001 current -> release-2.1", kUnix,
     "name=[current] target=[release-2.1] link owner=[] group=[root] size=11 links=1 ver=0 "
     "perms=0x1777 date=2001-01-15 00:00 wd=1"},
    {"MS-DOS directory from an MS-DOS server", FTP_SERVER_MSDOS, kAuto,
     "03-14-03 04:12PM <DIR> Old Reports", kDos,
     "name=[Old Reports] dir owner=null group=null size=0 links=0 ver=0 perms=0x666 "
     "date=2003-03-14 16:12 wd=5"},
    {"MS-DOS directory from another server type", FTP_SERVER_UNKNOWN, kDos,
     "03-14-03 04:12PM <DIR> Old Reports", kDos,
     "name=[Old Reports] dir owner=null group=null size=0 links=0 ver=0 perms=0x0 "
     "date=2003-03-14 16:12 wd=5"},
    {"MS-DOS program from a Windows server", FTP_SERVER_WINDOWS, kAuto,
     "12-01-1999 12:05AM 73728 SETUP.EXE", kDos,
     "name=[SETUP.EXE] owner=null group=null size=73728 links=0 ver=0 perms=0x555 "
     "date=1999-12-01 00:05 wd=3"},
    {"VMS directory", FTP_SERVER_VMS, kAuto,
     "BACKUP.DIR;1 3 12-MAR-2002 17:05:33 [STAFF,JONES] (RWE,RWE,RE,E)", kVms,
     "name=[BACKUP] dir owner=[JONES] group=[STAFF] size=1536 links=0 ver=1 perms=0x751 "
     "date=2002-03-12 17:05 wd=2"},
    {"VMS without owner and protection", FTP_SERVER_VMS, kAuto, "LOGIN.COM;3 2 5-JAN-2003 11:20:00",
     kVms,
     "name=[LOGIN.COM] owner=[] group=[] size=1024 links=0 ver=3 perms=0x777 "
     "date=2003-01-05 11:20 wd=0"},
    {"Sterling 1", FTP_SERVER_UNKNOWN, kAuto,
     "-ART------TCP B MAILBOX1 ACCT7 20480 Mar 10 16:12 PAYROLL.DAT", kSterling1,
     "name=[PAYROLL.DAT] owner=[B MAILBOX1] group=[ACCT7] size=20480 links=0 ver=0 "
     "perms=0x40A0001 date=2003-03-10 16:12 wd=1"},
    {"Sterling 2", FTP_SERVER_UNKNOWN, kAuto,
     "-ART------ 1 MAILBOX1 ACCT7 20480 Mar 10 2002 PAYROLL.DAT", kSterling2,
     "name=[PAYROLL.DAT] owner=[1 MAILBOX1] group=[#ACCT7] size=20480 links=0 ver=0 "
     "perms=0x80A0001 date=2002-03-10 00:00 wd=0"},
};

// The carriage return that ends most of these lines must not reach the name. 5368709120 is 5 times
// 2 to the 30th, above the 32-bit limit of 4294967295, so a size cut to 32 bits would fail the
// first row. Numeric owners and groups stay as text. A day may be padded with a zero or a blank;
// both forms give 2. Leading blanks before the permissions are skipped. In name-only rows the
// entry holds the first word and nothing else, even if the line would parse as a full UNIX entry.
const AcceptedLine kServerLines[] = {
    {"vsftpd: a 5 GiB file keeps its size", FTP_SERVER_UNIX, kAuto,
     "-rw-r--r--    1 1001     1001     5368709120 Feb 29  2020 big-5GiB.sparse\r", kUnix,
     "name=[big-5GiB.sparse] owner=[1001] group=[1001] size=5368709120 links=1 ver=0 "
     "perms=0x644 date=2020-02-29 00:00 wd=6"},
    {"vsftpd: name with blanks", FTP_SERVER_UNIX, kAuto,
     "-rw-r--r--    1 1001     1001           15 Dec 22 15:28 file with spaces.txt\r", kUnix,
     "name=[file with spaces.txt] owner=[1001] group=[1001] size=15 links=1 ver=0 perms=0x644 "
     "date=2002-12-22 15:28 wd=0"},
    {"vsftpd: link", FTP_SERVER_UNIX, kAuto,
     "lrwxrwxrwx    1 1001     1001           10 Dec 22 15:28 link-to-normal -> normal.txt\r",
     kUnix,
     "name=[link-to-normal] target=[normal.txt] link owner=[1001] group=[1001] size=10 links=1 "
     "ver=0 perms=0x1777 date=2002-12-22 15:28 wd=0"},
    {"vsftpd: directory with a zero-padded day", FTP_SERVER_UNIX, kAuto,
     "drwxr-xr-x    2 1001     1001           60 Jan 02  2019 subdir\r", kUnix,
     "name=[subdir] dir owner=[1001] group=[1001] size=60 links=2 ver=0 perms=0x755 "
     "date=2019-01-02 00:00 wd=3"},
    {"pure-ftpd: group name and a year", FTP_SERVER_UNIX, kAuto,
     "-rw-r--r--    1 1001       ftptest          2048 Jun 15  2001 old-2001.bin\r", kUnix,
     "name=[old-2001.bin] owner=[1001] group=[ftptest] size=2048 links=1 ver=0 perms=0x644 "
     "date=2001-06-15 00:00 wd=5"},
    {"pure-ftpd: directory", FTP_SERVER_UNIX, kAuto,
     "drwxr-xr-x    2 1001       ftptest            60 Jan  2  2019 subdir\r", kUnix,
     "name=[subdir] dir owner=[1001] group=[ftptest] size=60 links=2 ver=0 perms=0x755 "
     "date=2019-01-02 00:00 wd=3"},
    {"proftpd: recent file", FTP_SERVER_UNIX, kAuto,
     "-rw-r--r--   1 ftptest  ftptest      4096 Dec 22 13:28 recent.bin\r", kUnix,
     "name=[recent.bin] owner=[ftptest] group=[ftptest] size=4096 links=1 ver=0 perms=0x644 "
     "date=2002-12-22 13:28 wd=0"},
    {"proftpd: indented STAT reply line", FTP_SERVER_UNIX, kAuto,
     "    -rw-r--r--   1 ftptest  ftptest        13 Dec 22 15:28 normal.txt\r", kUnix,
     "name=[normal.txt] owner=[ftptest] group=[ftptest] size=13 links=1 ver=0 perms=0x644 "
     "date=2002-12-22 15:28 wd=0"},
    {"pure-ftpd NLST: a name with blanks keeps its first word", FTP_SERVER_UNIX, kAuto,
     "file with spaces.txt\r", kAuto,
     "name=[file] owner=null group=null size=0 links=0 ver=0 perms=0x0 date=0000-00-00 00:00 "
     "wd=0",
     1},
    {"proftpd NLST: dot entry", FTP_SERVER_UNIX, kAuto, ".\r", kAuto,
     "name=[.] owner=null group=null size=0 links=0 ver=0 perms=0x0 date=0000-00-00 00:00 wd=0", 1},
    {"NLST: a LIST-like line is a name, and detects nothing", FTP_SERVER_UNIX, kAuto,
     "-rw-r--r-- 1 a b 1 Mar 1 2002 x", kAuto,
     "name=[-rw-r--r--] owner=null group=null size=0 links=0 ver=0 perms=0x0 "
     "date=0000-00-00 00:00 wd=0",
     1},
};

// Only a plain x counts in an execute position: rwxrwsr-t becomes 7, 6, 4. A token that stops
// early gives zero for the absent positions, so -rw is 0x600. Lines with a time carry no year, and
// the expected dates hold for a current month of March 2003: a month up to March belongs to 2003,
// a later one to 2002. Only the month is compared, so Mar 31 is still 2003 while Apr 1 is 2002. On
// an MS-DOS server a UNIX line without any permission bits gets the value chosen by file
// extension, here 0x555 for RUN.BAT; on a Windows server bits that are present win over the
// extension.
const AcceptedLine kUnixEdges[] = {
    {"s and t in execute positions grant nothing", FTP_SERVER_UNIX, kAuto,
     "drwxrwsr-t 2 root staff 4096 Mar 1 2002 shared", kUnix,
     "name=[shared] dir owner=[root] group=[staff] size=4096 links=2 ver=0 perms=0x764 "
     "date=2002-03-01 00:00 wd=5"},
    {"setuid and capital letters grant nothing", FTP_SERVER_UNIX, kAuto,
     "-rwsr-xr-T 1 root root 1 Mar 1 2002 su", kUnix,
     "name=[su] owner=[root] group=[root] size=1 links=1 ver=0 perms=0x654 "
     "date=2002-03-01 00:00 wd=5"},
    {"link without an arrow counts as a directory", FTP_SERVER_UNIX, kAuto,
     "lrwxrwxrwx 1 root root 7 Mar 1 2002 dangling", kUnix,
     "name=[dangling] dir link owner=[root] group=[root] size=7 links=1 ver=0 perms=0x1777 "
     "date=2002-03-01 00:00 wd=5"},
    {"arrow in a plain file's name stays in the name", FTP_SERVER_UNIX, kAuto,
     "-rw-r--r-- 1 a b 1 Mar 1 2002 a -> b", kUnix,
     "name=[a -> b] owner=[a] group=[b] size=1 links=1 ver=0 perms=0x644 "
     "date=2002-03-01 00:00 wd=5"},
    {"leading blanks of a name go, inner and trailing ones stay", FTP_SERVER_UNIX, kAuto,
     "-rw-r--r-- 1 a b 1 Mar 1 2002    two  words  \r", kUnix,
     "name=[two  words  ] owner=[a] group=[b] size=1 links=1 ver=0 perms=0x644 "
     "date=2002-03-01 00:00 wd=5"},
    {"tabs separate fields", FTP_SERVER_UNIX, kAuto, "-rw-r--r--\t1\ta\tb\t1\tMar\t1\t2002\t\tname",
     kUnix,
     "name=[name] owner=[a] group=[b] size=1 links=1 ver=0 perms=0x644 date=2002-03-01 00:00 "
     "wd=5"},
    {"month names in any case", FTP_SERVER_UNIX, kAuto, "-rw-r--r-- 1 a b 1 jAN 5 2001 x", kUnix,
     "name=[x] owner=[a] group=[b] size=1 links=1 ver=0 perms=0x644 date=2001-01-05 00:00 wd=5"},
    {"one name column with a time", FTP_SERVER_UNIX, kAuto, "-rw-r--r-- 1 ftp 512 Feb 2 10:00 y",
     kUnix,
     "name=[y] owner=[] group=[ftp] size=512 links=1 ver=0 perms=0x644 date=2003-02-02 10:00 "
     "wd=0"},
    {"year rule: this month is this year, whatever the day", FTP_SERVER_UNIX, kAuto,
     "-rw-r--r-- 1 a b 1 Mar 31 23:59 x", kUnix,
     "name=[x] owner=[a] group=[b] size=1 links=1 ver=0 perms=0x644 date=2003-03-31 23:59 wd=1"},
    {"year rule: next month is last year", FTP_SERVER_UNIX, kAuto,
     "-rw-r--r-- 1 a b 1 Apr 1 00:00 x", kUnix,
     "name=[x] owner=[a] group=[b] size=1 links=1 ver=0 perms=0x644 date=2002-04-01 00:00 wd=1"},
    {"year rule: last month is this year", FTP_SERVER_UNIX, kAuto,
     "-rw-r--r-- 1 a b 1 Feb 28 12:00 x", kUnix,
     "name=[x] owner=[a] group=[b] size=1 links=1 ver=0 perms=0x644 date=2003-02-28 12:00 wd=5"},
    {"short permission token grants only what it holds", FTP_SERVER_UNKNOWN, kUnix,
     "-rw 1 a b 1 Mar 1 2002 x", kUnix,
     "name=[x] owner=[a] group=[b] size=1 links=1 ver=0 perms=0x600 date=2002-03-01 00:00 wd=5"},
    {"MS-DOS server, UNIX line without bits: DOS defaults", FTP_SERVER_MSDOS, kAuto,
     "---------- 1 a b 1 Mar 1 2002 RUN.BAT", kUnix,
     "name=[RUN.BAT] owner=[a] group=[b] size=1 links=1 ver=0 perms=0x555 "
     "date=2002-03-01 00:00 wd=5"},
    {"Windows server, UNIX line with bits: kept", FTP_SERVER_WINDOWS, kAuto,
     "-rw-r----- 1 a b 1 Mar 1 2002 x.exe", kUnix,
     "name=[x.exe] owner=[a] group=[b] size=1 links=1 ver=0 perms=0x640 "
     "date=2002-03-01 00:00 wd=5"},
};

// Two-digit years turn over at 80: 79 is 2079 and 80 is 1980. The twelve-hour clock needs both
// special cases, since 12:30AM becomes 00:30 but 12:00PM stays 12:00; other PM hours add 12, so
// 01:05pm is 13:05. These lines carry no permissions, so for MS-DOS and Windows servers the value
// comes from the kind of entry: 0x666 for a directory, 0x555 for a program extension, 0x444 for
// other files. The directory mark is decided before the extension, so tools.exe with <DIR> gets
// 0x666.
const AcceptedLine kMsdosEdges[] = {
    {"two-digit year 79 is 2079", FTP_SERVER_MSDOS, kDos, "01-01-79 07:15 100 a.txt", kDos,
     "name=[a.txt] owner=null group=null size=100 links=0 ver=0 perms=0x444 "
     "date=2079-01-01 07:15 wd=0"},
    {"two-digit year 80 is 1980", FTP_SERVER_MSDOS, kDos, "01-01-80 07:15 100 a.txt", kDos,
     "name=[a.txt] owner=null group=null size=100 links=0 ver=0 perms=0x444 "
     "date=1980-01-01 07:15 wd=2"},
    {"two-digit year 00 is 2000", FTP_SERVER_MSDOS, kDos, "02-29-00 07:15 100 a.txt", kDos,
     "name=[a.txt] owner=null group=null size=100 links=0 ver=0 perms=0x444 "
     "date=2000-02-29 07:15 wd=2"},
    {"12:00PM stays 12:00", FTP_SERVER_MSDOS, kDos, "03-14-03 12:00PM 1 a", kDos,
     "name=[a] owner=null group=null size=1 links=0 ver=0 perms=0x444 date=2003-03-14 12:00 "
     "wd=5"},
    {"12:30AM is 00:30", FTP_SERVER_MSDOS, kDos, "03-14-03 12:30AM 1 a", kDos,
     "name=[a] owner=null group=null size=1 links=0 ver=0 perms=0x444 date=2003-03-14 00:30 "
     "wd=5"},
    {"11:59PM is 23:59", FTP_SERVER_MSDOS, kDos, "03-14-03 11:59PM 1 a", kDos,
     "name=[a] owner=null group=null size=1 links=0 ver=0 perms=0x444 date=2003-03-14 23:59 "
     "wd=5"},
    {"lower-case pm", FTP_SERVER_MSDOS, kDos, "03-14-03 01:05pm 1 a", kDos,
     "name=[a] owner=null group=null size=1 links=0 ver=0 perms=0x444 date=2003-03-14 13:05 "
     "wd=5"},
    {"07:15 without a suffix", FTP_SERVER_MSDOS, kDos, "03-14-03 07:15 1 a", kDos,
     "name=[a] owner=null group=null size=1 links=0 ver=0 perms=0x444 date=2003-03-14 07:15 "
     "wd=5"},
    {"unknown suffix is ignored", FTP_SERVER_MSDOS, kDos, "03-14-03 01:30XM 1 a", kDos,
     "name=[a] owner=null group=null size=1 links=0 ver=0 perms=0x444 date=2003-03-14 01:30 "
     "wd=5"},
    {"<dir> in lower case; name with blanks", FTP_SERVER_MSDOS, kDos,
     "03-14-03  04:12PM       <dir>          My  Docs \r", kDos,
     "name=[My  Docs ] dir owner=null group=null size=0 links=0 ver=0 perms=0x666 "
     "date=2003-03-14 16:12 wd=5"},
    {"program extension in any case", FTP_SERVER_WINDOWS, kDos, "03-14-03 04:12PM 9 run.Com", kDos,
     "name=[run.Com] owner=null group=null size=9 links=0 ver=0 perms=0x555 "
     "date=2003-03-14 16:12 wd=5"},
    {"only the last extension counts", FTP_SERVER_WINDOWS, kDos, "03-14-03 04:12PM 9 setup.exe.txt",
     kDos,
     "name=[setup.exe.txt] owner=null group=null size=9 links=0 ver=0 perms=0x444 "
     "date=2003-03-14 16:12 wd=5"},
    {"a directory named like a program is a directory", FTP_SERVER_WINDOWS, kDos,
     "03-14-03 04:12PM <DIR> tools.exe", kDos,
     "name=[tools.exe] dir owner=null group=null size=0 links=0 ver=0 perms=0x666 "
     "date=2003-03-14 16:12 wd=5"},
};

// The two-digit year turns over at 60 here, not at 80 as in the MS-DOS rows. Protection letters
// count only in upper case and only in their own position: in (S,RWED,D,rWe) the owner gets 7, the
// group 0 because D grants nothing, and the world 2 from the W alone. An empty segment gives 0
// without shifting the later ones. For 12/14 the first number sets the size, 12 times 512 or 6144.
// If the line ends after the date, owner and group are empty and the permissions are 0x777; an
// unbracketed field there leaves them null and 0x0.
const AcceptedLine kVmsEdges[] = {
    {"two-digit year 59 is 2059", FTP_SERVER_VMS, kVms, "A.TXT;1 1 1-JAN-59 00:00", kVms,
     "name=[A.TXT] owner=[] group=[] size=512 links=0 ver=1 perms=0x777 date=2059-01-01 00:00 "
     "wd=3"},
    {"two-digit year 60 is 1960", FTP_SERVER_VMS, kVms, "A.TXT;1 1 1-JAN-60 00:00", kVms,
     "name=[A.TXT] owner=[] group=[] size=512 links=0 ver=1 perms=0x777 date=1960-01-01 00:00 "
     "wd=5"},
    {"protection with an empty group segment", FTP_SERVER_VMS, kVms,
     "A.TXT;1 1 1-JAN-2000 12:00 [SYSTEM] (RWED,RWED,,RE)", kVms,
     "name=[A.TXT] owner=[SYSTEM] group=[] size=512 links=0 ver=1 perms=0x705 "
     "date=2000-01-01 12:00 wd=6"},
    {"each letter counts in its own segment only", FTP_SERVER_VMS, kVms,
     "A.TXT;1 1 1-JAN-2000 12:00 [G,O] (S,RWED,D,rWe)", kVms,
     "name=[A.TXT] owner=[O] group=[G] size=512 links=0 ver=1 perms=0x702 "
     "date=2000-01-01 12:00 wd=6"},
    {"protection without a closing parenthesis, extra segment ignored", FTP_SERVER_VMS, kVms,
     "A.TXT;1 1 1-JAN-2000 12:00 [G,O] (RWE,RWE,RE,E,RWE", kVms,
     "name=[A.TXT] owner=[O] group=[G] size=512 links=0 ver=1 perms=0x751 "
     "date=2000-01-01 12:00 wd=6"},
    {"used/allocated blocks", FTP_SERVER_VMS, kVms, "A.TXT;1 12/14 1-JAN-2000 12:00:01.50", kVms,
     "name=[A.TXT] owner=[] group=[] size=6144 links=0 ver=1 perms=0x777 date=2000-01-01 12:00 "
     "wd=6"},
    {"no time: the date is followed by the owner", FTP_SERVER_VMS, kVms,
     "A.TXT;1 4 1-JAN-2000 [A,B] (R,R,R,R)", kVms,
     "name=[A.TXT] owner=[B] group=[A] size=2048 links=0 ver=1 perms=0x444 "
     "date=2000-01-01 00:00 wd=6"},
    {"a field not in brackets ends the entry", FTP_SERVER_VMS, kVms,
     "A.TXT;1 4 1-JAN-2000 12:00 SOMETHING", kVms,
     "name=[A.TXT] owner=null group=null size=2048 links=0 ver=1 perms=0x0 "
     "date=2000-01-01 12:00 wd=6"},
    {"name without a version", FTP_SERVER_VMS, kVms, "README.TXT 1 1-JAN-2000 12:00", kVms,
     "name=[README.TXT] owner=[] group=[] size=512 links=0 ver=0 perms=0x777 "
     "date=2000-01-01 12:00 wd=6"},
    {"dir extension in lower case", FTP_SERVER_VMS, kVms, "sub.dir;1 1 1-jan-2000 12:00", kVms,
     "name=[sub] dir owner=[] group=[] size=512 links=0 ver=1 perms=0x777 "
     "date=2000-01-01 12:00 wd=6"},
    {"the last semicolon gives the version", FTP_SERVER_VMS, kVms, "A;B;7 1 1-JAN-2000 12:00", kVms,
     "name=[A;B] owner=[] group=[] size=512 links=0 ver=7 perms=0x777 date=2000-01-01 12:00 "
     "wd=6"},
};

// In these formats perms is a set of status bits, not access rights. The rows show how it adds up:
// in Sterling 2 the A flag alone gives 0x1, and a first owner word of 1 adds 0x8000000, making
// 0x8000001. In Sterling 1 that word adds nothing; the protocol supplies a bit instead, so FTS
// with Z is 0x40000000 plus 0x2000000, and an unrecognised protocol gives 0x80000000. The owner
// joins two words with one blank however wide the gap was, and Sterling 2 puts # before the group.
const AcceptedLine kSterlingEdges[] = {
    {"Sterling 1 flags and protocol in lower case", FTP_SERVER_UNKNOWN, kAuto,
     "-art------tcp B M G 1 Mar 1 2002 n", kSterling1,
     "name=[n] owner=[B M] group=[G] size=1 links=0 ver=0 perms=0x40A0001 "
     "date=2002-03-01 00:00 wd=5"},
    {"Sterling 1 unknown protocol", FTP_SERVER_UNKNOWN, kAuto, "----------XYZ B M G 1 Mar 1 2002 n",
     kSterling1,
     "name=[n] owner=[B M] group=[G] size=1 links=0 ver=0 perms=0x80000000 "
     "date=2002-03-01 00:00 wd=5"},
    {"Sterling 1 FTS protocol, Z flag", FTP_SERVER_UNKNOWN, kSterling1,
     "Z---------FTS B M G 1 Mar 1 2002 n", kSterling1,
     "name=[n] owner=[B M] group=[G] size=1 links=0 ver=0 perms=0x42000000 "
     "date=2002-03-01 00:00 wd=5"},
    {"Sterling 1 first word 1 sets no status bit", FTP_SERVER_UNKNOWN, kSterling1,
     "----------BSC 1 M G 1 Mar 1 2002 n", kSterling1,
     "name=[n] owner=[1 M] group=[G] size=1 links=0 ver=0 perms=0x10000000 "
     "date=2002-03-01 00:00 wd=5"},
    {"Sterling 2 first word other than 1", FTP_SERVER_UNKNOWN, kSterling2,
     "Z--------- 2 M G 1 Mar 1 2002 n", kSterling2,
     "name=[n] owner=[2 M] group=[#G] size=1 links=0 ver=0 perms=0x2000000 "
     "date=2002-03-01 00:00 wd=5"},
    {"Sterling 2 wide gaps are not part of the texts", FTP_SERVER_UNKNOWN, kAuto,
     "-A--------   1    MBX    GRP   7 Mar  1  2002   my file \r", kSterling2,
     "name=[my file ] owner=[1 MBX] group=[#GRP] size=7 links=0 ver=0 perms=0x8000001 "
     "date=2002-03-01 00:00 wd=5"},
    {"Sterling 2 single blanks between owner words and group", FTP_SERVER_UNKNOWN, kSterling2,
     "-A-------- a b c 7 Mar 1 12:00 n", kSterling2,
     "name=[n] owner=[a b] group=[#c] size=7 links=0 ver=0 perms=0x1 date=2003-03-01 12:00 "
     "wd=6"},
};

class AcceptedLines : public ListingTest {
  protected:
    void Check(const AcceptedLine& row) {
        SCOPED_TRACE(row.label);
        // All three inputs are written for every row before parsing. The parser may change
        // directoryFormat, so a format detected by one row would otherwise carry over into the
        // next.
        serverType = row.serverType;
        listing->directoryFormat = row.format;
        listing->nameOnly = row.nameOnly;
        EntryPtr entry = Parse(row.line);
        // Fatal because the entry is dereferenced below. It returns from this call of Check only,
        // so the remaining rows of the table still run.
        ASSERT_NE(entry, nullptr) << row.label << "\n  line: " << row.line;
        EXPECT_EQ(Describe(*entry), row.expected) << row.label;
        EXPECT_EQ(FormatName(listing->directoryFormat), FormatName(row.formatAfter)) << row.label;
        // Describe's text stops at minutes, so seconds need their own check. They must be dropped,
        // not kept: the VMS rows with 17:05:33 and 12:00:01.50 expect zero in both fields.
        EXPECT_EQ(entry->stFileDate.wSecond, 0) << row.label;
        EXPECT_EQ(entry->stFileDate.wMilliseconds, 0) << row.label;
    }

    // Taking the array by reference lets the compiler deduce its length, so no row count has to be
    // kept in step with a table.
    template <std::size_t N>
    void CheckAll(const AcceptedLine (&rows)[N]) {
        for (const AcceptedLine& row : rows) Check(row);
    }
};

// A table is checked only if some TEST_F passes it to CheckAll, so a new array needs its own test
// while a new row does not.
TEST_F(AcceptedLines, WorkedExamples) {
    CheckAll(kWorkedExamples);
}
TEST_F(AcceptedLines, LinesFromRealServers) {
    CheckAll(kServerLines);
}
TEST_F(AcceptedLines, UnixEdges) {
    CheckAll(kUnixEdges);
}
TEST_F(AcceptedLines, MsdosEdges) {
    CheckAll(kMsdosEdges);
}
TEST_F(AcceptedLines, VmsEdges) {
    CheckAll(kVmsEdges);
}
// GoogleTest builds a fresh fixture for each TEST_F, so no listing state passes from one table to
// another and the tests can run alone or in any order.
TEST_F(AcceptedLines, SterlingEdges) {
    CheckAll(kSterlingEdges);
}

}  // namespace
}  // namespace qnf::test
