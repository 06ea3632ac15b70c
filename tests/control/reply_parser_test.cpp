// The reply text rules as one table of raw replies. Each reply is also fed
// through a live connection (reply_reader_test.cpp); here only the parser.
#include <gtest/gtest.h>

#include <string>

#include "control/reply_parser.h"

namespace qnf::test {
namespace {

// One raw reply and what the parser must make of it. When code is -1, text and consumed are not
// looked at.
struct ParseCase {
    const char* name;
    std::string raw;
    int code;  // -1: the header is bad
    std::string text;
    std::size_t consumed;  // bytes taken until the reply ended (0: all)
};

// "inner codes" shows the rules together: "212-x" loses its code and dash and leaves " x", while
// "200 x" stays whole, since a blank after a code other than 211 neither ends the reply nor counts
// as a prefix. Lines are joined by a line feed, and the final text ends in one blank.
const ParseCase kCases[] = {
    {"single line", "220 Service ready\r\n", 220, "Service ready ", 0},
    {"multi line", "230-Welcome\r\n230-Second line\r\n230 Done\r\n", 230,
     "Welcome\n Second line\n Done ", 0},
    {"inner codes", "211-a\r\n212-x\r\n200 x\r\n211 end\r\n", 211, "a\n x\n200 x\n end ", 0},
    {"continuation without prefix keeps one leading blank", "214-Help\r\n  STOR RETR\r\n214 ok\r\n",
     214, "Help\n STOR RETR\n ok ", 0},
    {"white space runs", "211 a   b\r\n", 211, "a b ", 0},
    {"tab and blanks", "211 a\t  b\r\n", 211, "a b ", 0},
    {"leading white space dropped", "200    OK\r\n", 200, "OK ", 0},
    {"LF only", "200 OK\n", 200, "OK ", 0},
    {"bare code", "200\r\n", 200, "", 0},
    {"bare code and LF", "200\n", 200, "", 0},
    {"stops at the reply's end", "200 OK\r\n150 next\r\n", 200, "OK ", 8},
    {"a final line needs the same code", "226-a\r\n227 b\r\n226 c\r\n", 226, "a\n227 b\n c ", 0},
    {"dash after zero is text", "211-a\r\n000-b\r\n211 c\r\n", 211, "a\n000-b\n c ", 0},
    {"letters", "ABC hello\r\n", -1, "", 0},
    {"two digits", "22 x\r\n", -1, "", 0},
};

TEST(ReplyParser, Table) {
    for (const auto& c : kCases) {
        // The "old" marker reveals whether a bad header touched the buffer.
        char text[2048] = "old";
        qnf::ReplyParser parser(text, sizeof text);
        std::size_t used = 0;
        qnf::ReplyParser::Status status = qnf::ReplyParser::Status::kMore;
        // Feeding stops as soon as the status changes, so used is the length of the reply: for
        // "200 OK\r\n150 next\r\n" it is 3 + 1 + 2 + 2 = 8.
        while (used < c.raw.size() && status == qnf::ReplyParser::Status::kMore)
            status = parser.Feed(c.raw[used++]);
        if (c.code < 0) {
            EXPECT_EQ(status, qnf::ReplyParser::Status::kBadHeader) << c.name;
            EXPECT_STREQ(text, "old") << c.name << ": text must be left as it was";
            continue;
        }
        EXPECT_EQ(status, qnf::ReplyParser::Status::kDone) << c.name;
        EXPECT_EQ(parser.Code(), c.code) << c.name;
        EXPECT_EQ(std::string(text), c.text) << c.name;
        EXPECT_EQ(used, c.consumed ? c.consumed : c.raw.size()) << c.name;
    }
}

// The 2048-byte buffer holds 2047 characters and the terminating null. The rest of the line is
// dropped, and so is the usual trailing blank, but parsing goes on to the line end.
TEST(ReplyParser, LongLineKeeps2047Characters) {
    std::string raw = "200 " + std::string(3000, 'x') + "\r\n";
    char text[2048];
    qnf::ReplyParser parser(text, sizeof text);
    std::size_t used = 0;
    // The loop has no bound of its own; it ends because the line feed at the end of raw completes
    // the reply.
    while (parser.Feed(raw[used++]) == qnf::ReplyParser::Status::kMore) {
    }
    EXPECT_EQ(used, raw.size()) << "the whole line is consumed";
    EXPECT_EQ(std::string(text), std::string(2047, 'x'));
}

}  // namespace
}  // namespace qnf::test
