// Event-driven downloads and uploads against vsftpd, plain and over explicit
// TLS: the bytes arrive whole and the window's events drive them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "events/event_driven.h"
#include "support/real_servers.h"
#include "support/test_data.h"
#include "support/trusted_ca.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

// Runs one download and one upload against a live vsftpd process, each with and without TLS. The
// fixture initializes the library, starts the server and logs in, then each test passes the
// connected handle to an EventDriven object, whose message loop moves the bytes. Results are
// compared with the file in the server's directory, so the check doesn't depend on the client's
// own account of the transfer.
constexpr std::size_t kFileSize = 4 * 1024 * 1024 + 321;

class EventDrivenVsftpd : public ::testing::TestWithParam<Tls> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
        initialized_ = true;
        QNF_START_REAL_SERVER_OR_SKIP(server, ServerKind::kVsftpd, GetParam());
        if (GetParam() != Tls::kNone) trust_.emplace(server.ca_file());
        DWORD options = GetParam() == Tls::kNone ? 0
                                                 : FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH |
                                                       FTP_OPTION_SECURE_AUTH_TLS;
        h = FtpConnectExA("127.0.0.1", server.port(), 10, options);
        ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
        ASSERT_EQ(FtpLoginA(h, server.user().c_str(), server.password().c_str(), nullptr), 230);
        FtpSetPassiveMode(h, 1);
        ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
        char path[512] = "";
        ASSERT_EQ(FtpGetDirectoryA(h, path, sizeof path), 257);
        home = path;
    }
    void TearDown() override {
        if (h != INVALID_CLIENT) FtpDisconnect(h);
        server.Stop();
        if (initialized_) FtpUninitialize();
    }
    fs::path OnDisk(const std::string& name) const {
        fs::path dir = home.rfind(server.root(), 0) == 0
                           ? fs::path(home)
                           : fs::path(server.root()) / fs::path(home).relative_path();
        return dir / name;
    }

    RealServer server;
    HCLIENT h = INVALID_CLIENT;
    std::string home;

  private:
    bool initialized_ = false;
    std::optional<TrustedCa> trust_;
};

TEST_P(EventDrivenVsftpd, DownloadArrivesWholeThroughReadEvents) {
    std::string file = RandomBytes(kFileSize, 11);
    fs::path path = OnDisk("events.bin");
    std::ofstream(path, std::ios::binary) << file;
    ASSERT_TRUE(OwnLike(path, path.parent_path()));

    EventDriven run;
    run.h = h;
    run.chunk = 1 << 20;
    EXPECT_EQ(run.Run("events.bin", FTP_FILE_READ), 226) << run.error;
    EXPECT_EQ(run.received.size(), file.size());
    EXPECT_TRUE(run.received == file);
    EXPECT_GT(std::count(run.events.begin(), run.events.end(), FTP_EVENT_READDATA), 1);
}

TEST_P(EventDrivenVsftpd, UploadArrivesWholeThroughWriteEvents) {
    EventDriven run;
    run.h = h;
    // The 4194625 bytes take at least 140 writes of this size, the last one of 24625 bytes.
    run.chunk = 30000;
    run.toSend = RandomBytes(kFileSize, 12);
    EXPECT_EQ(run.Run("events-up.bin", FTP_FILE_WRITE), 226) << run.error;
    std::string stored = ReadFile(OnDisk("events-up.bin"));
    EXPECT_EQ(stored.size(), run.toSend.size());
    EXPECT_TRUE(stored == run.toSend);
    EXPECT_GE(std::count(run.events.begin(), run.events.end(), FTP_EVENT_WRITEDATA), 1);
}

INSTANTIATE_TEST_SUITE_P(Servers, EventDrivenVsftpd, ::testing::Values(Tls::kNone, Tls::kExplicit),
                         [](const auto& info) { return std::string(TlsName(info.param)); });

}  // namespace
}  // namespace qnf::test
