// FEAT replies as the reply reader keeps their text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/feature_list.h"
#include "control/reply_parser.h"

namespace qnf::test {
namespace {

// The text the reply reader keeps for these raw reply bytes.
std::string ReplyText(const std::string& raw) {
    char text[2048];
    ReplyParser parser(text, sizeof text);
    for (char c : raw) {
        // Feeding stops at the first status other than kMore, whether the reply is complete or
        // malformed, so bytes after that point do not reach the text.
        if (parser.Feed(c) != ReplyParser::Status::kMore) break;
    }
    // Has to come before the return, which reads the buffer as a C string.
    parser.Terminate();
    return text;
}

// The expected lists have one feature to a line, each closed by a line feed, without the header
// and end lines. Runs of blanks shrink to one, so "  REST    STREAM" becomes "REST STREAM", while
// the parameters after the name are kept.
TEST(FeatureList, RealAndOddReplies) {
    struct Case {
        const char* label;
        const char* raw;
        const char* features;
    } cases[] = {
        {"vsftpd",
         "211-Features:\r\n EPRT\r\n EPSV\r\n MDTM\r\n PASV\r\n REST STREAM\r\n SIZE\r\n TVFS\r\n"
         "211 End\r\n",
         "EPRT\nEPSV\nMDTM\nPASV\nREST STREAM\nSIZE\nTVFS\n"},
        {"pure-ftpd, MLST with its facts",
         "211-Extensions supported:\r\n UTF8\r\n EPRT\r\n MLST "
         "type*;size*;sizd*;modify*;UNIX.mode*;UNIX.uid*;UNIX.gid*;unique*;\r\n MLSD\r\n"
         "211 End.\r\n",
         "UTF8\nEPRT\nMLST type*;size*;sizd*;modify*;UNIX.mode*;UNIX.uid*;UNIX.gid*;unique*;\n"
         "MLSD\n"},
        {"odd spacing, tabs, an empty line, LF-only ends",
         "211-Features\n   MDTM  \n\tSIZE\n\n  REST    STREAM\n211 End\n",
         "MDTM\nSIZE\nREST STREAM\n"},
        {"feature lines with the code in front", "211-Features\r\n211-UTF8\r\n211 End\r\n",
         "UTF8\n"},
        {"one-line reply", "211 No features\r\n", ""},
        {"header and end only", "211-Features:\r\n211 End\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FeatureLines(ReplyText(c.raw)), c.features);
    }
}

// A match needs the whole first word, in either case: "REST STREAM" is found as REST but not as
// STREAM, and UTF does not match UTF8.
TEST(FeatureList, FeatureIsTheFirstWord) {
    const std::string lines = "UTF8\nMLST type*;size*;\nREST STREAM\nEPSV\n";
    EXPECT_TRUE(ListsFeature(lines, "MLST"));
    EXPECT_TRUE(ListsFeature(lines, "mlst"));
    EXPECT_TRUE(ListsFeature(lines, "REST"));
    EXPECT_TRUE(ListsFeature(lines, "EPSV"));
    EXPECT_TRUE(ListsFeature(lines, "utf8"));
    EXPECT_FALSE(ListsFeature(lines, "MLSD"));
    EXPECT_FALSE(ListsFeature(lines, "UTF"));
    EXPECT_FALSE(ListsFeature(lines, "STREAM"));
    EXPECT_FALSE(ListsFeature("", "UTF8"));
}

}  // namespace
}  // namespace qnf::test
