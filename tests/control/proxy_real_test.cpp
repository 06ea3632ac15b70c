// Through a real FTP proxy to a real server: the login names the server, and
// listings, transfers and the rebuild of a lost control connection go through
// the proxy.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "qnfcli32.h"
#include "support/portable.h"
#include "support/real_session.h"
#include "support/test_data.h"
#include "support/test_sockets.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

class RealProxy : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        local = MakeTempDirectory("qnf-proxy-real");
        ASSERT_FALSE(local.empty());
        ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
        initialized_ = true;
        QNF_START_REAL_SERVER_OR_SKIP(server, ServerKind::kVsftpd);
        QNF_START_REAL_SERVER_OR_SKIP(proxy, ServerKind::kFtpProxy);
        std::string target = "127.0.0.1:" + std::to_string(server.port());
        h = FtpProxyConnectA(FTP_PROXY_USER, "127.0.0.1", proxy.port(), nullptr, nullptr,
                             target.c_str(), 10);
        ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
        ASSERT_EQ(FtpLoginA(h, server.user().c_str(), server.password().c_str(), nullptr), 230)
            << "USER " << server.user() << "@" << target;
        FtpSetPassiveMode(h, GetParam());
        ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
        char path[512] = "";
        ASSERT_EQ(FtpGetDirectoryA(h, path, sizeof path), 257);
        home = path;
    }
    void TearDown() override {
        if (h != INVALID_CLIENT) FtpDisconnect(h);
        proxy.Stop();
        server.Stop();
        if (initialized_) FtpUninitialize();
        if (!local.empty()) fs::remove_all(local);
    }

    // Names are relative to the login directory, and an empty name stands for that directory
    // itself.
    fs::path OnDisk(const std::string& name) const { return ServedPath(server, home, name); }
    std::string Local(const std::string& name) const { return (local / name).string(); }

    RealServer server;
    RealServer proxy;
    HCLIENT h = INVALID_CLIENT;
    std::string home;
    fs::path local;

  private:
    bool initialized_ = false;
};

TEST_P(RealProxy, ListingAndByteExactTransfersGoThroughTheProxy) {
    // 10u << 20 is 10,485,760 bytes, ten times the 1,048,576-byte buffer set below, so neither
    // transfer fits in one buffer.
    const std::string bytes = RandomBytes(10u << 20, 3);
    std::ofstream(Local("up.bin"), std::ios::binary) << bytes;
    ASSERT_EQ(FtpSetBufferSize(h, 1 << 20), 1 << 20);
    ASSERT_EQ(FtpPutFileA(h, Local("up.bin").c_str(), "through.bin", 0), 0) << FtpGetLastError();
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of binary data on a
    // mismatch.
    EXPECT_TRUE(ReadFile(OnDisk("through.bin")) == bytes) << "upload differs";
    ASSERT_EQ(FtpGetFileA(h, Local("down.bin").c_str(), "through.bin", 0), 0) << FtpGetLastError();
    EXPECT_TRUE(ReadFile(Local("down.bin")) == bytes) << "download differs";

    ASSERT_NE(FtpOpenDirectoryA(h, nullptr), FTP_ERROR) << FtpGetLastError();
    BOOL found = 0;
    FTPFILESTATUS status;
    bool listed = false;
    // Name and size must match in the same entry; the loop runs to the end of the listing even
    // after a hit.
    for (found = FtpGetFirstFileA(h, &status); found; found = FtpGetNextFileA(h, &status))
        listed |=
            std::string(status.szFileName) == "through.bin" && status.dwFileSize == bytes.size();
    FtpCloseDirectory(h);
    EXPECT_TRUE(listed);
}

TEST_P(RealProxy, LostControlConnectionIsRebuiltThroughTheProxy) {
    fs::create_directory(OnDisk("sub"));
    ASSERT_TRUE(OwnLike(OnDisk("sub"), OnDisk("")));
    std::ofstream(OnDisk("sub/f.txt")) << "some text";
    ASSERT_EQ(FtpChangeDirectoryA(h, "sub"), 250);
    char before[512] = "";
    ASSERT_EQ(FtpGetDirectoryA(h, before, sizeof before), 257);

    ASSERT_NE(FtpOpenFileA(h, "f.txt", FTP_FILE_READ), FTP_ERROR) << FtpGetLastError();
    char buffer[64];
    while (FtpRead(h, buffer, sizeof buffer) > 0) {
    }
    // The control connection dies before the final reply is read.
    ShutdownSocket(static_cast<int>(FtpGetSocket(h)));
    FtpCloseFile(h);

    char after[512] = "";
    ASSERT_EQ(FtpGetDirectoryA(h, after, sizeof after), 257) << FtpGetLastError();
    EXPECT_STREQ(after, before);
    EXPECT_EQ(FtpGetProxyType(h), FTP_PROXY_USER);
    ASSERT_EQ(FtpGetFileA(h, Local("f.txt").c_str(), "f.txt", 0), 0) << FtpGetLastError();
    EXPECT_EQ(ReadFile(Local("f.txt")), "some text");
}

INSTANTIATE_TEST_SUITE_P(Proxy, RealProxy, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

}  // namespace
}  // namespace qnf::test
