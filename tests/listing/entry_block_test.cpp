// Each entry owns its texts: they live in the entry's own block, not in the
// caller's line nor in storage shared between entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "listing/listing_parser.h"
#include "listing_fixture.h"

namespace qnf::test {
namespace {

class EntryBlock : public ListingTest {};

TEST_F(EntryBlock, SterlingGroupsStayWithTheirEntries) {
    listing->directoryFormat = FTP_DIRECTORY_STERLING_2;
    std::vector<EntryPtr> entries;
    entries.push_back(Parse("-ART------ 1 MAILBOX1 ACCT7 20480 Mar 10 2002 PAYROLL.DAT"));
    entries.push_back(Parse("-A-------- 1 MAILBOX2 SALES 512 Mar 11 2002 ORDERS.DAT"));
    ASSERT_NE(entries[0], nullptr);
    ASSERT_NE(entries[1], nullptr);
    EXPECT_STREQ(entries[0]->lpszGroup, "#ACCT7");
    EXPECT_STREQ(entries[1]->lpszGroup, "#SALES");
    EXPECT_STREQ(entries[0]->lpszOwner, "1 MAILBOX1");
    EXPECT_STREQ(entries[1]->lpszOwner, "1 MAILBOX2");
}

// The longest group a line can hold still fits the room kept for "#group".
TEST_F(EntryBlock, SterlingGroupAsLongAsTheLineFits) {
    listing->directoryFormat = FTP_DIRECTORY_STERLING_2;
    std::string group(900, 'G');
    EntryPtr entry = Parse("---------- 1 M " + group + " 1 Mar 1 2002 n");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::string(entry->lpszGroup), "#" + group);
    EXPECT_STREQ(entry->lpszName, "n");
}

TEST_F(EntryBlock, TextsPointIntoTheEntry) {
    const std::string line = "lrwxrwxrwx 1 root staff 11 Jan 15 2001 current -> release-2.1";
    EntryPtr entry = Parse(line);
    ASSERT_NE(entry, nullptr);
    const char* begin = entry->szLine;
    const char* end = entry->szLine + line.size() + 1;
    for (const char* text :
         {entry->lpszName, entry->lpszLinkTarget, entry->lpszOwner, entry->lpszGroup}) {
        ASSERT_NE(text, nullptr);
        EXPECT_GE(text, begin);
        EXPECT_LT(text + std::strlen(text), end);
    }
}

}  // namespace
}  // namespace qnf::test
