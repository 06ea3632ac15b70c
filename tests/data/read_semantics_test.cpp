// What FtpRead hands out, by file type: one table of downloads.
#include "support/stream_fixture.h"

namespace qnf::test {
namespace {

using ReadStreams = OverEachChannel<StreamTest>;
// Checks how FtpRead cuts a download into pieces for each file type, when a null buffer skips
// data, and when the end of the file is reported. The server sends scripted chunks with pauses, so
// that chunk borders and read borders fall in different places.
QNF_OVER_EACH_CHANNEL(ReadStreams);

struct ReadCase {
    const char* name;
    DWORD type;
    std::vector<std::string> chunks;  // as the server sends them
    int size;                         // each FtpRead asks for this much
    std::vector<std::string> reads;   // what each call returns
};

// ASCII stops after a line feed or a full request, so "abcdef\n" read by 4 gives "abcd" and
// "ef\n". In EBCDIC, 0x17 expands to CR LF, which is never split: with room for 2, "A" is returned
// alone because only one byte is left.
const ReadCase kReads[] = {
    {"ascii hands out one line a call", FILE_TYPE_ASCII, {"ab\ncd\n"}, 100, {"ab\n", "cd\n"}},
    {"ascii line across chunks", FILE_TYPE_ASCII, {"ab", "c\nd"}, 100, {"abc\n", "d"}},
    {"ascii line longer than the request", FILE_TYPE_ASCII, {"abcdef\n"}, 4, {"abcd", "ef\n"}},
    {"image fills the request", FILE_TYPE_IMAGE, {"ab\ncd\n"}, 100, {"ab\ncd\n"}},
    {"image across chunks", FILE_TYPE_IMAGE, {"abc", "def", "g"}, 4, {"abcd", "efg"}},
    {"ebcdic line end", FILE_TYPE_EBCDIC, {"\xC1\x17\xC2"}, 10, {"A\r\n", "B"}},
    {"ebcdic line end needs two bytes", FILE_TYPE_EBCDIC, {"\xC1\x17\xC2"}, 2, {"A", "\r\n", "B"}},
};

TEST_P(ReadStreams, ReadSemantics) {
    HCLIENT h = Login();
    for (const auto& c : kReads) {
        server.Once("RETR", Download{.chunks = c.chunks, .pause = Millis(20)});
        ASSERT_EQ(FtpSetFileType(h, c.type), 200) << c.name;
        ASSERT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), 150) << c.name;
        EXPECT_EQ(ReadAll(h, c.size), c.reads) << c.name;
        // ReadAll stops at the first failed read, and this shows that the failure was the normal
        // end.
        EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_EOF)) << c.name;
        EXPECT_EQ(FtpCloseFile(h), 226) << c.name;
    }
    FtpDisconnect(h);
}

TEST_P(ReadStreams, SkippingWithANullBuffer) {
    server.Once("RETR", Download{.chunks = {"123456", "789"}, .pause = Millis(50)});
    HCLIENT h = Login();
    ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
    ASSERT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), 150);
    // Unlike an image read with a buffer, this does not wait for the second chunk, so 10 requested
    // bytes yield 6.
    EXPECT_EQ(FtpRead(h, nullptr, 10), 6) << "skips what is buffered, no more";
    EXPECT_EQ(ReadAll(h, 10), std::vector<std::string>{"789"});
    EXPECT_EQ(FtpCloseFile(h), 226);
    FtpDisconnect(h);
}

TEST_P(ReadStreams, EndOfFileOnlyAfterTheBufferedBytes) {
    server.Once("RETR", Download{.chunks = {"ab\ncd\n"}});
    HCLIENT h = Login();
    ASSERT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), 150);
    char line[16];
    ASSERT_EQ(FtpRead(h, line, sizeof line), 3);
    // The server may have closed by now, but bytes remain.
    EXPECT_EQ(FtpEndOfFile(h), 0);
    ASSERT_EQ(FtpRead(h, line, sizeof line), 3);
    // It takes this failed read to discover the end; only then is FtpEndOfFile expected to be 1.
    EXPECT_EQ(FtpRead(h, line, sizeof line), FTP_ERROR);
    EXPECT_EQ(FtpEndOfFile(h), 1);
    EXPECT_EQ(FtpCloseFile(h), 226);
    FtpDisconnect(h);
}

}  // namespace
}  // namespace qnf::test
