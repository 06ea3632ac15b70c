// While a data stream is open its final reply is still to come on the control connection: a
// command sent then would take that reply for its own, or wait for one the server gives
// only after the transfer. Such calls fail at once, send nothing and leave the stream as it
// was.
#include <functional>
#include <string>
#include <vector>

#include "support/stream_fixture.h"

namespace qnf::test {
namespace {

struct BusyCall {
    const char* name;
    std::function<int(HCLIENT)> call;
    int failed;  // the call's failure result
    DWORD error;
};

const std::vector<BusyCall>& BusyCalls() {
    static const std::vector<BusyCall> calls = {
        {"FtpCommand", [](HCLIENT h) { return FtpCommandA(h, "NOOP", nullptr); }, FTP_ERROR,
         ERROR_FTP_BLOCKED},
        {"FtpChangeDirectory", [](HCLIENT h) { return FtpChangeDirectoryA(h, "sub"); }, FTP_ERROR,
         ERROR_FTP_BLOCKED},
        {"FtpRemoveFile", [](HCLIENT h) { return FtpRemoveFileA(h, "old"); }, FTP_ERROR,
         ERROR_FTP_BLOCKED},
        {"FtpGetFileTime",
         [](HCLIENT h) {
             SYSTEMTIME time;
             return FtpGetFileTimeA(h, "f", &time);
         },
         FTP_ERROR, ERROR_FTP_BLOCKED},
        {"FtpGetFileLength",
         [](HCLIENT h) {
             DWORD bytes = 7;
             return FtpGetFileLengthA(h, "f", &bytes);
         },
         FTP_ERROR, ERROR_FTP_DATAOPEN},
        {"FtpGetFileStatus",
         [](HCLIENT h) {
             FTPFILESTATUS status;
             return FtpGetFileStatusA(h, "f", &status);
         },
         0, ERROR_FTP_DATAOPEN},
    };
    return calls;
}

enum class Kind { kDownload, kListing, kUpload };

class BusyStream : public StreamTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(BusyStream, CallsThatTalkToTheServerFailAtOnceAndTheStreamGoesOn) {
    const std::string entry = "-rw-r--r--   1 bob  staff  10 Jan 02  2023 a.txt\r\n";
    server.On("RETR", Download{.chunks = {"first ", "second"}});
    server.On("LIST", Download{.chunks = {entry}});
    server.On("STOR", Upload{});
    server.On("SIZE", "213 42");
    HCLIENT h = Login();
    ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
    switch (GetParam()) {
        case Kind::kDownload:
            ASSERT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), 150);
            break;
        case Kind::kListing:
            ASSERT_NE(FtpOpenDirectoryA(h, nullptr), FTP_ERROR) << LastError();
            break;
        case Kind::kUpload:
            ASSERT_EQ(FtpOpenFileA(h, "up", FTP_FILE_WRITE), 150);
            break;
    }
    const std::size_t sentBefore = server.Commands().size();
    for (const BusyCall& c : BusyCalls()) {
        SCOPED_TRACE(c.name);
        FtpSetLastError(ERROR_FTP_NONE);
        EXPECT_EQ(c.call(h), c.failed);
        EXPECT_EQ(LastError(), c.error);
    }
    EXPECT_EQ(server.Commands().size(), sentBefore) << "nothing was sent";

    switch (GetParam()) {
        case Kind::kDownload: {
            std::string got;
            for (const auto& piece : ReadAll(h, 64)) got += piece;
            EXPECT_EQ(got, "first second");
            EXPECT_EQ(FtpCloseFile(h), 226);
            break;
        }
        case Kind::kListing: {
            FTPFILESTATUS status;
            ASSERT_TRUE(FtpGetNextFileA(h, &status));
            EXPECT_STREQ(status.szFileName, "a.txt");
            EXPECT_EQ(FtpCloseDirectory(h), 226);
            break;
        }
        case Kind::kUpload:
            EXPECT_EQ(FtpWrite(h, "payload", 7), 7);
            EXPECT_EQ(FtpCloseFile(h), 226);
            ASSERT_TRUE(server.WaitForUploads(1));
            EXPECT_EQ(server.Uploads(), std::vector<std::string>{"payload"});
            break;
    }
    // In step afterwards, and SIZE is still asked: the refusal was not the server's.
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    DWORD bytes = 0;
    EXPECT_EQ(FtpGetFileLengthA(h, "f", &bytes), 213);
    EXPECT_EQ(bytes, 42u);
    FtpDisconnect(h);
}

INSTANTIATE_TEST_SUITE_P(Streams, BusyStream,
                         ::testing::Values(Kind::kDownload, Kind::kListing, Kind::kUpload),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Kind::kDownload:
                                     return std::string("Download");
                                 case Kind::kListing:
                                     return std::string("Listing");
                                 case Kind::kUpload:
                                     return std::string("Upload");
                             }
                             return std::string("Unknown");
                         });

}  // namespace
}  // namespace qnf::test
