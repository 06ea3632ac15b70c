// Files of 4 GiB and more: the 64-bit calls carry the exact figures, the
// 32-bit ones show 0xFFFFFFFF instead of a wrapped value.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "data/data_state.h"
#include "frame/client.h"
#include "frame/handles.h"
#include "support/stream_fixture.h"
#include "support/wide_text.h"
#include "transfers/transfer_state.h"

namespace qnf::test {
namespace {

// Takes sizes around and above the 32-bit limit through length queries, file status, listings,
// restart offsets and transfer figures. Each figure is read through the 64-bit call and, where
// there is one, its 32-bit counterpart, which must saturate. Nothing large is ever transferred:
// the sizes come from scripted replies or are written straight into the client's state.
constexpr std::uint64_t kFiveGiB = 5368709120ull;
// Also the true value of a size of exactly 4294967295, so a 32-bit caller who sees it knows only
// that the size is at least that.
constexpr DWORD kSaturated = 0xFFFFFFFFu;

TEST_F(StreamTest, FileLengthFromSize) {
    struct Case {
        const char* reply;
        std::uint64_t exact;
        DWORD narrow;
    } cases[] = {
        {"213 5368709120", kFiveGiB, kSaturated},
        {"213 4294967295", 4294967295ull, kSaturated},
        {"213 4294967294", 4294967294ull, 4294967294u},
        {"213 4294967296", 4294967296ull, kSaturated},
        {"213 0", 0, 0},
        {"213 99999999999999999999999", UINT64_MAX, kSaturated},
    };
    HCLIENT h = Login();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        server.Once("SIZE", c.reply);
        server.Once("SIZE", c.reply);
        std::uint64_t exact = 1;
        DWORD narrow = 1;
        EXPECT_EQ(FtpGetFileLengthExA(h, "big", &exact), 213);
        EXPECT_EQ(exact, c.exact);
        EXPECT_EQ(FtpGetFileLengthA(h, "big", &narrow), 213);
        EXPECT_EQ(narrow, c.narrow);
    }
    std::uint64_t wide = 0;
    server.Once("SIZE", "213 5368709120");
    EXPECT_EQ(FtpGetFileLengthExW(h, W(u"big"), &wide), 213);
    EXPECT_EQ(wide, kFiveGiB);
    EXPECT_EQ(FtpGetFileLengthExA(h, "big", nullptr), FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    FtpDisconnect(h);
}

TEST_F(StreamTest, FileStatusAndListingOfAFiveGiBFile) {
    const char* line = "-rw-r--r--    1 1001     1001     5368709120 Feb 29  2020 big-5GiB.sparse";
    server.On("STAT", std::string("213-Status follows:\r\n") + line + "\r\n213 End");
    server.On("LIST", Download{.chunks = {std::string(line) + "\r\n"}});
    HCLIENT h = Login();

    FTPFILESTATUSEX exact;
    ASSERT_TRUE(FtpGetFileStatusExA(h, "big-5GiB.sparse", &exact));
    EXPECT_EQ(exact.qwFileSize, kFiveGiB);
    EXPECT_EQ(exact.stFileDate.wYear, 2020);
    FTPFILESTATUS narrow;
    ASSERT_TRUE(FtpGetFileStatusA(h, "big-5GiB.sparse", &narrow));
    EXPECT_EQ(narrow.dwFileSize, kSaturated);
    FTPFILESTATUSEXW wide;
    ASSERT_TRUE(FtpGetFileStatusExW(h, W(u"big-5GiB.sparse"), &wide));
    EXPECT_EQ(wide.qwFileSize, kFiveGiB);
    EXPECT_EQ(U16(wide.szFileName), u"big-5GiB.sparse");
    // A second client that leaves SIZE out from its connect on.
    HCLIENT noSize = FtpConnectExA("127.0.0.1", server.port(), 5, FTP_OPTION_NOSIZE);
    ASSERT_EQ(FtpLoginA(noSize, "bob", "secret", nullptr), 230);
    std::uint64_t length = 0;
    EXPECT_EQ(FtpGetFileLengthExA(noSize, "big-5GiB.sparse", &length), 213);
    EXPECT_EQ(length, kFiveGiB) << "from STAT when SIZE is not used";
    FtpDisconnect(noSize);

    ASSERT_EQ(FtpOpenDirectoryA(h, nullptr), 150);
    ASSERT_TRUE(FtpGetFirstFileExA(h, &exact));
    EXPECT_EQ(exact.qwFileSize, kFiveGiB);
    EXPECT_STREQ(exact.szFileName, "big-5GiB.sparse");
    EXPECT_FALSE(FtpGetNextFileExA(h, &exact));
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_ENDOFLIST));
    FtpCloseDirectory(h);
    // The same entries again, through every form.
    ASSERT_TRUE(FtpGetFirstFileA(h, &narrow));
    EXPECT_EQ(narrow.dwFileSize, kSaturated);
    ASSERT_TRUE(FtpGetFirstFileExW(h, &wide));
    EXPECT_EQ(wide.qwFileSize, kFiveGiB);
    FTPFILESTATUSW narrowWide;
    ASSERT_TRUE(FtpGetFirstFileW(h, &narrowWide));
    EXPECT_EQ(narrowWide.dwFileSize, kSaturated);
    EXPECT_FALSE(FtpGetNextFileExW(h, nullptr));
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    FtpDisconnect(h);
}

TEST_F(StreamTest, RestartBeyondFourGiBIsSentWhole) {
    server.On("RETR", Download{.chunks = {"tail"}});
    HCLIENT h = Login();
    // This is 4.5 GiB; cut to 32 bits it would be sent as 536870912. The offset is set before the
    // file is opened, and the log must show it whole in REST.
    ASSERT_EQ(FtpRestartEx(h, 4831838208ull), 0);
    ASSERT_EQ(FtpOpenFileA(h, "big", FTP_FILE_READ), 150);
    ReadAll(h, 64);
    FtpCloseFile(h);
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    Lines lines = CommandsAfterLogin();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "REST 4831838208"), lines.end());
}

TEST_F(StreamTest, TransferFiguresPastFourGiB) {
    HCLIENT h = Login();
    FtpClient* client = GetClientRecord(h);
    // Figures are planted in the client's state as if a transfer had run: all but 1024 bytes of 5
    // GiB in ten seconds, with the times in milliseconds.
    TransferOf(client)->bytesTotal = kFiveGiB;
    DataOf(client)->bytesCopied = kFiveGiB - 1024;
    DataOf(client)->transferStartTime = 1000;
    DataOf(client)->transferEndTime = 1000 + 10 * 1000;

    FTPTRANSFERSTATUSEX exact;
    ASSERT_TRUE(FtpGetTransferStatusExA(h, &exact));
    EXPECT_EQ(exact.qwBytesTotal, kFiveGiB);
    EXPECT_EQ(exact.qwBytesCopied, kFiveGiB - 1024);
    // 5368708096 bytes in 10 seconds is 536870809 a second, rounded down. That fits in 32 bits, so
    // the narrow record below shows the same speed while its byte counts saturate.
    EXPECT_EQ(exact.qwBytesPerSecond, (kFiveGiB - 1024) / 10);
    EXPECT_EQ(exact.dwTimeElapsed, 10u);
    // The 1024 bytes left take far less than a second at this speed, which is 0 in whole seconds.
    EXPECT_EQ(exact.dwTimeEstimated, 0u);
    FTPTRANSFERSTATUSEXW wide;
    ASSERT_TRUE(FtpGetTransferStatusExW(h, &wide));
    EXPECT_EQ(wide.qwBytesCopied, kFiveGiB - 1024);

    FTPTRANSFERSTATUS narrow;
    ASSERT_TRUE(FtpGetTransferStatusA(h, &narrow));
    EXPECT_EQ(narrow.dwBytesTotal, kSaturated);
    EXPECT_EQ(narrow.dwBytesCopied, kSaturated);
    EXPECT_EQ(narrow.dwBytesPerSecond, static_cast<DWORD>((kFiveGiB - 1024) / 10));
    EXPECT_EQ(FtpGetBytesCopied(h), kSaturated);
    EXPECT_EQ(FtpGetBytesCopiedEx(h), kFiveGiB - 1024);
    // An invalid handle gives the largest value, since 0 would be a believable count.
    EXPECT_EQ(FtpGetBytesCopiedEx(INVALID_CLIENT), UINT64_MAX);
    FtpDisconnect(h);
}

}  // namespace
}  // namespace qnf::test
