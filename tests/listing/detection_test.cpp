// Recognising the layout while the directory format is automatic: each sample
// line against each server type, and the format staying once found.
#include <gtest/gtest.h>

#include "frame/errors.h"
#include "listing/listing_parser.h"
#include "listing_fixture.h"

namespace qnf::test {
namespace {

constexpr int kServerTypes[] = {FTP_SERVER_UNKNOWN, FTP_SERVER_UNIX, FTP_SERVER_MSDOS,
                                FTP_SERVER_WINDOWS, FTP_SERVER_VMS};

struct DetectionRow {
    const char* label;
    const char* line;
    DWORD found[5];  // per server type, in the order of kServerTypes
};

constexpr DWORD A = FTP_DIRECTORY_AUTO, U = FTP_DIRECTORY_UNIX, D = FTP_DIRECTORY_MSDOS,
                V = FTP_DIRECTORY_VMS, S1 = FTP_DIRECTORY_STERLING_1, S2 = FTP_DIRECTORY_STERLING_2;

const DetectionRow kRows[] = {
    //                                                    unknown unix msdos windows vms
    {"UNIX", "-rwxr-x--- 1 alice staff 10240 Nov 3 09:41 report final.txt", {U, U, U, U, U}},
    {"UNIX with s and t", "drwxrwsr-t 2 root staff 4096 Mar 1 2002 shared", {U, U, U, U, U}},
    {"MS-DOS", "03-14-03 04:12PM <DIR> Old Reports", {A, A, D, D, A}},
    {"VMS", "BACKUP.DIR;1 3 12-MAR-2002 17:05:33 [STAFF,JONES] (RWE,RWE,RE,E)", {A, A, A, A, V}},
    {"Sterling 1",
     "-ART------TCP B MAILBOX1 ACCT7 20480 Mar 10 16:12 PAYROLL.DAT",
     {S1, S1, S1, S1, S1}},
    {"Sterling 2",
     "-ART------ 1 MAILBOX1 ACCT7 20480 Mar 10 2002 PAYROLL.DAT",
     {S2, S2, S2, S2, S2}},
    // The UNIX test comes first: a flag word that also reads as permissions is UNIX.
    {"Sterling 2 flags that look like permissions",
     "Z--------- 2 M G 1 Mar 1 2002 n",
     {U, U, U, U, U}},
    {"total line", "total 12", {A, A, A, A, A}},
};

class Detection : public ListingTest {};

TEST_F(Detection, EachLayoutWithEachServerType) {
    for (const DetectionRow& row : kRows) {
        for (std::size_t i = 0; i < 5; ++i) {
            serverType = kServerTypes[i];
            listing->directoryFormat = FTP_DIRECTORY_AUTO;
            EntryPtr entry = Parse(row.line);
            EXPECT_EQ(FormatName(listing->directoryFormat), FormatName(row.found[i]))
                << row.label << " with server type " << kServerTypes[i];
            // A line is accepted exactly when its layout was recognised.
            EXPECT_EQ(entry != nullptr, row.found[i] != A)
                << row.label << " with server type " << kServerTypes[i];
        }
    }
}

TEST_F(Detection, FoundFormatStaysForLaterLines) {
    serverType = FTP_SERVER_WINDOWS;
    ASSERT_NE(Parse("-rw-r--r-- 1 a b 1 Mar 1 2002 x"), nullptr);
    ASSERT_EQ(listing->directoryFormat, static_cast<DWORD>(FTP_DIRECTORY_UNIX));

    SetLastError(ERROR_FTP_NONE);
    EXPECT_EQ(Parse("03-14-03 04:12PM <DIR> Old Reports"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FTP_PARSELIST));
    EXPECT_EQ(listing->directoryFormat, static_cast<DWORD>(FTP_DIRECTORY_UNIX));
}

TEST_F(Detection, NameOnlyModeNeitherDetectsNorChangesTheFormat) {
    serverType = FTP_SERVER_UNIX;
    listing->nameOnly = 1;
    EntryPtr entry = Parse("-rw-r--r-- 1 a b 1 Mar 1 2002 x");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(listing->directoryFormat, static_cast<DWORD>(FTP_DIRECTORY_AUTO));

    listing->directoryFormat = 9;  // even a format that rejects every listing line
    EXPECT_NE(Parse("name"), nullptr);
    EXPECT_EQ(listing->directoryFormat, 9u);
}

}  // namespace
}  // namespace qnf::test
