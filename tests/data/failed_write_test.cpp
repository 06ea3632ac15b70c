// A write that fails once sending began leaves one state: what went out is counted, what did
// not is dropped. A caller that starts again at the count uploads every byte once.
#include <string>
#include <vector>

#include "support/stream_fixture.h"

namespace qnf::test {
namespace {

struct WriteCase {
    const char* name;
    int block;  // bytes per FtpWrite, against the 4096-byte transfer buffer
};

class FailedWrite : public StreamTest, public ::testing::WithParamInterface<WriteCase> {};

// The server takes the upload's data connection but reads nothing for a while: the socket
// fills, and the client's writes time out (1 s) until the server reads again.
TEST_P(FailedWrite, WritingAgainFromTheCountUploadsEachByteOnce) {
    server.Once("STOR", [](FakeFtpConnection& c, const std::string&) {
        c.Reply("150 Ok to send data.");
        if (!c.OpenData()) return;
        c.Pause(Millis(2500));
        c.log().AddUpload(c.ReceiveData());
        c.CloseData();
        c.Reply("226 Transfer complete.");
    });
    HCLIENT h = Connect(1);
    ASSERT_NE(h, INVALID_CLIENT);
    ASSERT_EQ(FtpLoginA(h, "bob", "secret", nullptr), 230);
    ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
    ASSERT_EQ(FtpOpenFileA(h, "up", FTP_FILE_WRITE), 150);

    std::string file(32 << 20, '\0');
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>('a' + i % 23);
    const std::size_t block = static_cast<std::size_t>(GetParam().block);
    int failures = 0;
    std::size_t at = 0;
    while (at < file.size() && failures < 20) {
        std::size_t n = std::min(block, file.size() - at);
        if (FtpWrite(h, file.data() + at, static_cast<INT>(n)) == static_cast<INT>(n)) {
            at += n;
            continue;
        }
        EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_TIMEOUT));
        ++failures;
        at = static_cast<std::size_t>(FtpGetBytesCopiedEx(h));  // where the server's copy ends
    }
    EXPECT_GT(failures, 0) << "the server never held the upload up";
    EXPECT_EQ(FtpCloseFile(h), 226);
    ASSERT_TRUE(server.WaitForUploads(1));
    const std::vector<std::string> uploads = server.Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    const std::string& got = uploads[0];
    EXPECT_EQ(got.size(), file.size());
    EXPECT_TRUE(got == file) << "the upload differs from the file";
    FtpDisconnect(h);
}

INSTANTIATE_TEST_SUITE_P(Blocks, FailedWrite,
                         ::testing::Values(WriteCase{"LargerThanTheBuffer", 3 * 4096 + 100},
                                           WriteCase{"ThatFitTheBuffer", 4096}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qnf::test
