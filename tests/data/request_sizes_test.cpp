// FtpRead and FtpWrite with requests smaller and larger than the transfer buffer (and, over
// TLS, than a record): the same bytes, the same pieces and the same byte count whichever way
// the bytes travel.
#include <algorithm>

#include "support/stream_fixture.h"

namespace qnf::test {
namespace {

using RequestSizes = OverEachChannel<StreamTest>;
QNF_OVER_EACH_CHANNEL(RequestSizes);

constexpr std::size_t kLine = 10000;  // longer than the 4096-byte transfer buffer

// 100000 bytes of every value but line feed, with a line feed ending every kLine bytes.
std::string LongLines() {
    std::string data(100000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        auto byte = static_cast<char>((i * 13 + i / 7) & 0xFF);
        data[i] = (i + 1) % kLine == 0 ? '\n' : byte == '\n' ? 'x' : byte;
    }
    return data;
}

// What reads of `size` bytes return: image fills each request; ASCII stops after a line feed.
std::vector<std::string> ExpectedPieces(const std::string& data, DWORD type, std::size_t size) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < data.size();) {
        std::size_t n = std::min(size, data.size() - at);
        if (type == FILE_TYPE_ASCII) {
            std::size_t lf = data.find('\n', at);
            if (lf != std::string::npos) n = std::min(n, lf + 1 - at);
        }
        pieces.push_back(data.substr(at, n));
        at += n;
    }
    return pieces;
}

TEST_P(RequestSizes, ReadsSmallerAndLargerThanTheBuffer) {
    const std::string data = LongLines();
    HCLIENT h = Login();
    for (DWORD type : {FILE_TYPE_IMAGE, FILE_TYPE_ASCII}) {
        for (std::size_t size : {1000u, 40000u}) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", reads of " << size);
            // Uneven chunks, so that reads meet partly filled connections.
            server.Once("RETR", Download{.chunks = {data.substr(0, 30001),
                                                    data.substr(30001, 50000), data.substr(80001)},
                                         .pause = Millis(5)});
            ASSERT_EQ(FtpSetFileType(h, type), 200);
            ASSERT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), 150);
            EXPECT_EQ(ReadAll(h, static_cast<int>(size)), ExpectedPieces(data, type, size));
            EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_EOF));
            EXPECT_EQ(FtpEndOfFile(h), 1);
            EXPECT_EQ(FtpGetBytesCopiedEx(h), data.size());
            EXPECT_EQ(FtpCloseFile(h), 226);
        }
    }
    FtpDisconnect(h);
}

TEST_P(RequestSizes, WritesSmallerAndLargerThanTheBuffer) {
    const std::string data = LongLines().substr(0, 50000);
    const std::size_t sizes[] = {1000, 4096, 7000};
    HCLIENT h = Login();
    for (DWORD type : {FILE_TYPE_IMAGE, FILE_TYPE_ASCII}) {
        for (std::size_t size : sizes) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", writes of " << size);
            ASSERT_EQ(FtpSetFileType(h, type), 200);
            ASSERT_EQ(FtpOpenFileA(h, "f", FTP_FILE_WRITE), 150);
            for (std::size_t at = 0; at < data.size(); at += size) {
                auto n = static_cast<INT>(std::min(size, data.size() - at));
                ASSERT_EQ(FtpWrite(h, data.data() + at, n), n) << LastError();
            }
            // Without a notification window every write has gone out when it returns.
            EXPECT_EQ(FtpGetBytesCopiedEx(h), data.size());
            EXPECT_EQ(FtpCloseFile(h), 226);
        }
    }
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    std::vector<std::string> uploads = server.Uploads();
    ASSERT_EQ(uploads.size(), 2 * std::size(sizes));
    for (std::size_t i = 0; i < uploads.size(); ++i)
        EXPECT_TRUE(uploads[i] == data) << "upload " << i << ": " << uploads[i].size() << " bytes";
}

}  // namespace
}  // namespace qnf::test
