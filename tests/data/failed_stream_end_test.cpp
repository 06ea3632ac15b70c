// A stream or listing that the server broke off must not read as complete: a reset seen
// after some bytes is reported by the next read, and a negative or missing final reply
// fails the close (after the connection was brought back, so the handle goes on working).
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "support/portable.h"
#include "support/stream_fixture.h"

namespace qnf::test {
namespace {

// The reset arrives while FtpRead is still filling its buffer with the first chunk's bytes.
TEST_F(StreamTest, ResetAfterDeliveredBytesFailsTheNextRead) {
    const std::string first(10000, 'a');
    server.Once("RETR",
                Download{.chunks = {first, ""}, .pause = Millis(300), .end = DataEnd::kReset});
    HCLIENT h = Login();
    ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
    ASSERT_EQ(FtpOpenFileA(h, "big", FTP_FILE_READ), 150);
    std::string buffer(200000, '\0');
    EXPECT_EQ(FtpRead(h, buffer.data(), static_cast<INT>(buffer.size())), 10000);
    EXPECT_EQ(buffer.substr(0, 10000), first);
    FtpSetLastError(ERROR_FTP_NONE);
    EXPECT_EQ(FtpRead(h, buffer.data(), static_cast<INT>(buffer.size())), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_READ)) << "not the end of the data";
    EXPECT_EQ(FtpEndOfFile(h), 0);
    FtpCloseFile(h);
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    FtpDisconnect(h);
}

TEST_F(StreamTest, DownloadCutByAResetFailsTheWholeFileCall) {
    server.On("SIZE", "550 No SIZE here");
    server.On("STAT", "502 No STAT");
    server.Once("RETR", Download{.chunks = {std::string(10000, 'a'), ""},
                                 .pause = Millis(300),
                                 .end = DataEnd::kReset});
    HCLIENT h = Login();
    ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
    const std::string target = "/tmp/qnf-cut-download-" + std::to_string(ProcessId());
    EXPECT_EQ(FtpGetFileA(h, target.c_str(), "big", 0), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_READ));
    std::remove(target.c_str());
    FtpDisconnect(h);
}

struct BrokenEnd {
    const char* name;
    bool listing;
    std::string done;  // the final reply; empty: the control connection is lost instead
    DWORD error;
};

void PrintTo(const BrokenEnd& c, std::ostream* os) {
    *os << c.name;
}

class FailedClose : public StreamTest, public ::testing::WithParamInterface<BrokenEnd> {};

// The close rebuilds or resets the connection as before, but reports the failure: a
// listing cut after its first entries is not a complete listing.
TEST_P(FailedClose, ReportsTheFinalReplysError) {
    const BrokenEnd& c = GetParam();
    const std::string entries =
        "-rw-r--r--   1 bob  staff  10 Jan 02  2023 a.txt\r\n"
        "-rw-r--r--   1 bob  staff  20 Jan 02  2023 b.txt\r\n";
    if (c.done.empty()) {
        server.Once(c.listing ? "LIST" : "RETR",
                    [entries](FakeFtpConnection& conn, const std::string&) {
                        conn.Reply("150 Here it comes");
                        conn.OpenData();
                        conn.SendData(entries);
                        conn.CloseData();
                        conn.Reset();
                    });
    } else {
        server.Once(c.listing ? "LIST" : "RETR", Download{.chunks = {entries}, .done = c.done});
    }
    HCLIENT h = Login();
    if (c.listing) {
        ASSERT_NE(FtpOpenDirectoryA(h, nullptr), FTP_ERROR) << LastError();
        FTPFILESTATUS status;
        int files = 0;
        while (FtpGetNextFileA(h, &status)) ++files;
        EXPECT_EQ(files, 2);
        FtpSetLastError(ERROR_FTP_NONE);
        EXPECT_EQ(FtpCloseDirectory(h), FTP_ERROR);
    } else {
        ASSERT_EQ(FtpOpenFileA(h, "file", FTP_FILE_READ), 150);
        std::string got;
        for (const auto& line : ReadAll(h, 4096)) got += line;
        EXPECT_EQ(got, entries);
        FtpSetLastError(ERROR_FTP_NONE);
        EXPECT_EQ(FtpCloseFile(h), FTP_ERROR);
    }
    EXPECT_EQ(LastError(), c.error);
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200) << "the handle stays valid";
    FtpDisconnect(h);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, FailedClose,
    ::testing::Values(
        BrokenEnd{"File426", false, "426 Connection closed; transfer aborted.", ERROR_FTP_CANCELED},
        BrokenEnd{"File451", false, "451 Local error in processing.", ERROR_FTP_CANCELED},
        BrokenEnd{"FileControlLost", false, "", ERROR_FTP_READ},
        BrokenEnd{"Listing426", true, "426 Connection closed; transfer aborted.",
                  ERROR_FTP_CANCELED},
        BrokenEnd{"Listing451", true, "451 Local error in processing.", ERROR_FTP_CANCELED},
        BrokenEnd{"ListingControlLost", true, "", ERROR_FTP_READ}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qnf::test
