// Whole-file transfers against real servers on loopback, passive and active: byte-exact in
// image type with both a small and a large buffer, a restarted download, a missing file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "qnfcli32.h"
#include "support/real_session.h"
#include "support/server_params.h"
#include "support/test_data.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class RealWholeFiles : public RealSessionTest {};

TEST_P(RealWholeFiles, ByteExactRoundTrips) {
    const std::string bytes = RandomBytes(3u << 20, 11);
    WriteFile(Local("source.bin"), bytes);
    for (int size : {4096, 1 << 20}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(FtpSetBufferSize(h, size), size);
        ASSERT_EQ(FtpPutFileA(h, Local("source.bin").c_str(), "copy.bin", 0), 0)
            << FtpGetLastError();
        EXPECT_TRUE(ReadFile(OnDisk("copy.bin")) == bytes) << "upload differs";
        ASSERT_EQ(FtpGetFileA(h, Local("back.bin").c_str(), "copy.bin", 0), 0) << FtpGetLastError();
        EXPECT_TRUE(ReadFile(Local("back.bin")) == bytes) << "download differs";

        FTPTRANSFERSTATUS status;
        ASSERT_TRUE(FtpGetTransferStatusA(h, &status));
        EXPECT_EQ(status.dwBytesTotal, bytes.size()) << "from SIZE";
        EXPECT_EQ(status.dwBytesCopied, bytes.size());
        EXPECT_STREQ(status.szRemoteFile, "copy.bin");
        EXPECT_EQ(status.dwTimeEstimated, 0u);
    }
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200) << "the control connection is in step";
}

TEST_P(RealWholeFiles, RestartedDownloadCompletesTheLocalFile) {
    const std::string bytes = RandomBytes(200000, 5);
    WriteFile(Local("source.bin"), bytes);
    ASSERT_EQ(FtpPutFileA(h, Local("source.bin").c_str(), "restart.bin", 0), 0)
        << FtpGetLastError();
    WriteFile(Local("partial.bin"), bytes.substr(0, 70000));
    ASSERT_EQ(FtpRestart(h, 70000), 0);
    ASSERT_EQ(FtpGetFileA(h, Local("partial.bin").c_str(), "restart.bin", 0), 0)
        << FtpGetLastError();
    EXPECT_TRUE(ReadFile(Local("partial.bin")) == bytes);
}

TEST_P(RealWholeFiles, MissingRemoteFileTouchesNothingLocal) {
    EXPECT_EQ(FtpGetFileA(h, Local("never.bin").c_str(), "no-such-file", 0), FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_ACCESS));
    EXPECT_FALSE(fs::exists(Local("never.bin")));
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200) << "the control connection is in step";
}

INSTANTIATE_TEST_SUITE_P(Servers, RealWholeFiles, EveryServerPassiveAndActive(), ServerAndModeName);

}  // namespace
}  // namespace qnf::test
