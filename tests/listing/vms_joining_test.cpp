// A long VMS name alone on its line is kept in the client's line buffer, and
// the listing reader appends the rest of the entry after it.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/errors.h"
#include "listing/client_parsing.h"
#include "listing_fixture.h"

namespace qnf::test {
namespace {

class VmsJoining : public ListingTest {
  protected:
    void SetUp() override {
        ListingTest::SetUp();
        serverType = FTP_SERVER_VMS;
    }

    // What the listing reader does with one received piece: append it after
    // the kept bytes, drop the line feed, and hand the whole buffer over.
    EntryPtr Receive(const char* piece) {
        std::strcpy(listing->line + listing->lineFillCount, piece);
        listing->lineFillCount = 0;
        return EntryPtr(ParseListingLine(*listing, serverType, listing->line));
    }
};

TEST_F(VmsJoining, NameAloneIsKeptAndJoinedWithTheNextLine) {
    SetLastError(ERROR_FTP_TIMEOUT);  // must survive: keeping a name is no error
    EXPECT_EQ(Receive("A-RATHER-LONG-FILE-NAME.TXT;12\r"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FTP_TIMEOUT));
    EXPECT_EQ(listing->lineFillCount, std::strlen("A-RATHER-LONG-FILE-NAME.TXT;12\r"));
    EXPECT_EQ(listing->directoryFormat, static_cast<DWORD>(FTP_DIRECTORY_VMS));

    EntryPtr entry = Receive("       3  12-MAR-2002 17:05:33  [STAFF,JONES]  (RWE,RWE,RE,E)\r");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Describe(*entry),
              "name=[A-RATHER-LONG-FILE-NAME.TXT] owner=[JONES] group=[STAFF] size=1536 links=0 "
              "ver=12 perms=0x751 date=2002-03-12 17:05 wd=2");
    EXPECT_EQ(listing->lineFillCount, 0u);
}

TEST_F(VmsJoining, JoinedDirectoryNameKeepsItsFlags) {
    EXPECT_EQ(Receive("SUBDIRECTORY-WITH-A-LONG-NAME.DIR;1\r"), nullptr);
    EntryPtr entry = Receive("  1  1-JAN-2000 00:00\r");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->lpszName, "SUBDIRECTORY-WITH-A-LONG-NAME");
    EXPECT_TRUE(entry->bIsDirectory);
    EXPECT_EQ(entry->dwFileVersion, 1u);
}

// Only the client's own line buffer can be continued; a name alone in any
// other text (a STAT reply, say) is an unreadable line.
TEST_F(VmsJoining, NameAloneOutsideTheLineBufferIsRejected) {
    listing->directoryFormat = FTP_DIRECTORY_VMS;
    SetLastError(ERROR_FTP_NONE);
    EXPECT_EQ(Parse("LONG-NAME.TXT;1\r"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FTP_PARSELIST));
    EXPECT_EQ(listing->lineFillCount, 0u);
}

// With no room left to append anything the reader could never finish the line.
TEST_F(VmsJoining, NameFillingTheLineBufferIsRejected) {
    listing->directoryFormat = FTP_DIRECTORY_VMS;
    std::memset(listing->line, 'N', kLineWidth - 1);
    listing->line[kLineWidth - 1] = '\0';
    SetLastError(ERROR_FTP_NONE);
    EXPECT_EQ(ParseListingLine(*listing, serverType, listing->line), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FTP_PARSELIST));
    EXPECT_EQ(listing->lineFillCount, 0u);
}

}  // namespace
}  // namespace qnf::test
