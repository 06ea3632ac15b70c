// A mirror from a server whose clock is not UTC: vsftpd on Etc/GMT-3 lists its local times
// (three hours ahead of UTC), and the mirror's time-zone offset reads them right, so that a
// second run copies nothing (no RETR in the server's log) and a file changed in time only
// is found.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "qnfcli32.h"
#include "support/portable.h"
#include "support/real_servers.h"
#include "support/test_data.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

constexpr LONG kThreeHoursEast = 180;

class RealMirrorZone : public ::testing::Test {
  protected:
    void SetUp() override {
        local = MakeTempDirectory("qnf-mirror-zone");
        ASSERT_FALSE(local.empty());
        ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
        initialized = true;
        server.TimeZone("Etc/GMT-3");
        QNF_START_REAL_SERVER_OR_SKIP(server, ServerKind::kVsftpd, Tls::kNone);
        h = FtpConnectExA("127.0.0.1", server.port(), 10, 0);
        ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
        ASSERT_EQ(FtpLoginA(h, server.user().c_str(), server.password().c_str(), nullptr), 230);
        ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
        FtpSetPassiveMode(h, 1);
    }
    void TearDown() override {
        if (h != INVALID_CLIENT) FtpDisconnect(h);
        server.Stop();
        if (initialized) FtpUninitialize();
        fs::remove_all(local);
    }

    // A file of the served tree with a modification time (UTC seconds).
    void Serve(const std::string& name, const std::string& bytes, time_t when) {
        fs::path path = fs::path(server.root()) / "tree" / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        ASSERT_TRUE(SetFileTimes(path, when)) << path;
    }

    // Files copied, and the COPY actions (also a dry run's).
    DWORD Mirror(LONG offset, DWORD flags, std::vector<std::string>* copies = nullptr) {
        FTPMIRROROPTIONS options{};
        options.dwSize = sizeof options;
        options.dwFlags = flags;
        options.lTimeZoneOffset = offset;
        std::vector<std::string> seen;
        options.lpfnAction = [](HCLIENT, LPFTPMIRRORACTION action, DWORD_PTR param) -> BOOL {
            if (action->dwAction == FTP_MIRROR_ACTION_COPY)
                reinterpret_cast<std::vector<std::string>*>(param)->push_back(action->szPath);
            return 1;
        };
        options.dwParam = reinterpret_cast<DWORD_PTR>(&seen);
        EXPECT_EQ(FtpMirrorDirectoryA(h, Utf8Of(local / "copy").c_str(), "tree", &options), 0)
            << FtpGetLastError();
        if (copies != nullptr) *copies = seen;
        return options.dwFilesCopied;
    }

    // RETR commands in the server's log so far.
    int Retrieved() const {
        std::ifstream in(server.log_file());
        int count = 0;
        for (std::string line; std::getline(in, line);)
            count += line.find("\"RETR ") != std::string::npos ? 1 : 0;
        return count;
    }

    RealServer server;
    HCLIENT h = INVALID_CLIENT;
    fs::path local;
    bool initialized = false;
};

TEST_F(RealMirrorZone, TheOffsetReadsTheServersClockSoASecondRunCopiesNothing) {
    // Recent times, which the listing gives to the minute.
    const time_t minute = (std::time(nullptr) - 5 * 86400) / 60 * 60;
    Serve("a.txt", "alpha", minute);
    Serve("sub/b.bin", RandomBytes(40000, 4), minute - 7200);
    Serve("sub/c.txt", "gamma", minute - 86400);

    ASSERT_EQ(Mirror(kThreeHoursEast, 0), 3u);
    // The copies carry the server's times in UTC: its listing, less three hours.
    struct stat copied {};
    ASSERT_EQ(::stat((local / "copy" / "sub" / "b.bin").string().c_str(), &copied), 0);
    EXPECT_EQ(copied.st_mtime, minute - 7200);

    const int before = Retrieved();
    EXPECT_EQ(Mirror(kThreeHoursEast, 0), 0u);
    EXPECT_EQ(Retrieved(), before) << "the second run fetched nothing";

    // Read as UTC, every listed time is three hours off: each file would be copied again.
    std::vector<std::string> copies;
    EXPECT_EQ(Mirror(0, FTP_MIRROR_DRY_RUN, &copies), 0u);
    EXPECT_EQ(copies.size(), 3u);

    // A change of time alone is found, and only that file is copied.
    Serve("sub/b.bin", RandomBytes(40000, 4), minute - 3600);
    EXPECT_EQ(Mirror(kThreeHoursEast, 0, &copies), 1u);
    EXPECT_EQ(copies, std::vector<std::string>{"sub/b.bin"});
    EXPECT_EQ(Retrieved(), before + 1);
    EXPECT_EQ(Mirror(kThreeHoursEast, 0), 0u);
}

}  // namespace
}  // namespace qnf::test
