// Transfers over several connections against the real servers, plain and over explicit TLS,
// and against a pure-ftpd that takes two sessions from one address: a large sparse file
// fetched and sent in four ranges, byte for byte.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "qnfcli32.h"
#include "support/portable.h"
#include "support/real_servers.h"
#include "support/test_data.h"
#include "support/trusted_ca.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kSparseSize = 256 * kMiB;
constexpr int kSmallFiles = 400;

using Params = std::tuple<ServerKind, Tls, int>;  // server, TLS, sessions per address (0: any)

std::string ParamsName(const ::testing::TestParamInfo<Params>& info) {
    std::string name =
        std::string(ServerName(std::get<0>(info.param))) + "_" + TlsName(std::get<1>(info.param));
    if (std::get<2>(info.param) > 0) name += "_cap" + std::to_string(std::get<2>(info.param));
    return name;
}

class RealParallel : public ::testing::TestWithParam<Params> {
  protected:
    void SetUp() override {
        auto [kind, tls, cap] = GetParam();
        ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
        initialized_ = true;
        server.LimitSessionsPerAddress(cap);
        QNF_START_REAL_SERVER_OR_SKIP(server, kind, tls);
        if (tls != Tls::kNone) trust_.emplace(server.ca_file());
        DWORD options = 0;
        if (tls != Tls::kNone)
            options = FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH | FTP_OPTION_SECURE_AUTH_TLS;
        h = FtpConnectExA("127.0.0.1", static_cast<UINT>(server.port()), 10, options);
        ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
        ASSERT_EQ(FtpLoginA(h, server.user().c_str(), server.password().c_str(), nullptr), 230);
        FtpSetPassiveMode(h, 1);
        ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
        char path[512] = "";
        ASSERT_EQ(FtpGetDirectoryA(h, path, sizeof path), 257);
        std::string home = path;
        dir_ = home.rfind(server.root(), 0) == 0
                   ? fs::path(home)
                   : fs::path(server.root()) / fs::path(home).relative_path();
        local_ = fs::path(server.root()).parent_path() / "local";
        fs::create_directories(local_);
    }
    void TearDown() override {
        if (h != INVALID_CLIENT) FtpDisconnect(h);
        server.Stop();
        trust_.reset();
        if (initialized_) FtpUninitialize();
    }

    void Own(const fs::path& path) { ASSERT_TRUE(OwnLike(path, dir_)); }

    // A sparse file with random blocks around every point where ranges may meet, so that a
    // byte at a wrong offset shows.
    void MakeSparseFile(const fs::path& path) {
        {
            std::ofstream out(path, std::ios::binary);
            for (std::uint64_t at = 0; at < kSparseSize; at += 8 * kMiB) {
                std::uint64_t start = at == 0 ? 0 : at - 64 * 1024;
                out.seekp(static_cast<std::streamoff>(start));
                out << RandomBytes(128 * 1024, static_cast<unsigned>(at / kMiB));
            }
        }
        fs::resize_file(path, kSparseSize);
        Own(path);
    }

    // What the server logged of refusals: what a session other than the client's own was told.
    std::string LogTail() const {
        std::string found;
        for (const std::string& log : {server.log_file(), server.tls_log_file()}) {
            std::istringstream lines(ReadFile(log));
            for (std::string line; std::getline(lines, line);)
                if (line.find(" 425 ") != std::string::npos ||
                    line.find("rror") != std::string::npos ||
                    line.find("refus") != std::string::npos ||
                    line.find("reject") != std::string::npos ||
                    line.find("425") != std::string::npos)
                    found += line.substr(0, 300) + "\n";
        }
        return found.substr(0, 4000);
    }

    static bool SameFiles(const fs::path& a, const fs::path& b) {
        std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
        std::vector<char> p(1 << 20), q(1 << 20);
        for (;;) {
            x.read(p.data(), static_cast<std::streamsize>(p.size()));
            y.read(q.data(), static_cast<std::streamsize>(q.size()));
            if (x.gcount() != y.gcount()) return false;
            if (std::memcmp(p.data(), q.data(), static_cast<std::size_t>(x.gcount())) != 0)
                return false;
            if (x.gcount() == 0) return true;
        }
    }

    RealServer server;
    HCLIENT h = INVALID_CLIENT;
    fs::path dir_;
    fs::path local_;

  private:
    bool initialized_ = false;
    std::optional<TrustedCa> trust_;
};

TEST_P(RealParallel, SparseFileInFourRanges) {
    MakeSparseFile(dir_ / "sparse.bin");
    ASSERT_EQ(FtpSetTransferConnections(h, 4), 0);
    const fs::path target = local_ / "sparse.bin";
    ASSERT_EQ(FtpGetFileParallelA(h, target.string().c_str(), "sparse.bin", 0), 0)
        << FtpGetLastError();
    EXPECT_TRUE(SameFiles(target, dir_ / "sparse.bin"));
    FTPTRANSFERSTATUSEX status;
    ASSERT_TRUE(FtpGetTransferStatusExA(h, &status));
    EXPECT_EQ(status.qwBytesCopied, kSparseSize);
    EXPECT_FALSE(fs::exists(target.string() + ".qnfpart"));
    // The client's own session is in step afterwards.
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
}

// The same file up: vsftpd writes a STOR after REST in place, also past the file's end, and
// gets it over four connections (which it stores one after another: it locks the file for
// each upload); pure-ftpd stores each STOR through a file of its own, and
// proftpd refuses a REST beyond the end (554), which the probe shows: one stream for them.
// Byte for byte either way.
TEST_P(RealParallel, SparseFileUpInRanges) {
    const fs::path source = local_ / "up.bin";
    MakeSparseFile(source);
    ASSERT_EQ(FtpSetTransferConnections(h, 4), 0);
    ASSERT_EQ(FtpPutFileParallelA(h, source.string().c_str(), "up.bin", 0), 0)
        << FtpGetLastError() << " " << LogTail();
    EXPECT_TRUE(SameFiles(source, dir_ / "up.bin"));
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
}

// Four hundred files of 1 KiB up and down again over four sessions, each file whole. (The
// bench moves a thousand; here fewer keep the passive ports of a server that the whole
// suite shares from running short.) proftpd's sessions race for its passive ports and
// answer a PASV with 425 now and then, which the pooled sessions ask again.
TEST_P(RealParallel, SmallFilesBothWays) {
    const fs::path up = local_ / "up";
    fs::create_directories(up);
    for (int i = 0; i < kSmallFiles; ++i)
        std::ofstream(up / ("f" + std::to_string(i)), std::ios::binary)
            << RandomBytes(1024, static_cast<unsigned>(i));
    ASSERT_EQ(FtpSetTransferConnections(h, 4), 0);
    ASSERT_EQ(FtpCreateDirectoryA(h, "many"), 257) << FtpGetLastError();
    ASSERT_EQ(FtpPutMultipleFilesA(h, up.string().c_str(), "many", nullptr), 0)
        << FtpGetLastError() << " " << LogTail();
    const fs::path back = local_ / "back";
    fs::create_directories(back);
    ASSERT_EQ(FtpGetMultipleFilesA(h, back.string().c_str(), "many", nullptr), 0)
        << FtpGetLastError() << " " << LogTail();
    int same = 0;
    for (int i = 0; i < kSmallFiles; ++i) {
        std::string name = "f" + std::to_string(i);
        same += ReadFile(back / name) == RandomBytes(1024, static_cast<unsigned>(i)) &&
                        ReadFile(dir_ / "many" / name) == ReadFile(up / name)
                    ? 1
                    : 0;
    }
    EXPECT_EQ(same, kSmallFiles);
}

// A few dozen named files of every size from empty to a few hundred KiB, in a directory
// and below it, up over four sessions and down again into other names, each byte-exact.
TEST_P(RealParallel, NamedFilesBothWays) {
    const fs::path up = local_ / "named-up";
    fs::create_directories(up);
    ASSERT_EQ(FtpCreateDirectoryA(h, "named"), 257) << FtpGetLastError();
    ASSERT_EQ(FtpCreateDirectoryA(h, "named/deeper"), 257) << FtpGetLastError();
    std::vector<std::string> locals, remotes, backs;
    for (int i = 0; i < 36; ++i) {
        std::string name = (i % 3 == 0 ? "deeper/" : "") + std::string(i % 5 == 0 ? "file " : "f") +
                           std::to_string(i);
        std::size_t size = i % 4 == 0 ? 0 : static_cast<std::size_t>(i) * 9973;
        locals.push_back((up / ("l" + std::to_string(i))).string());
        std::ofstream(locals.back(), std::ios::binary)
            << RandomBytes(size, static_cast<unsigned>(i));
        remotes.push_back("named/" + name);
        backs.push_back((local_ / ("back-" + std::to_string(i))).string());
    }
    auto pointers = [](const std::vector<std::string>& names) {
        std::vector<LPCSTR> out;
        for (const std::string& name : names) out.push_back(name.c_str());
        return out;
    };
    std::vector<LPCSTR> l = pointers(locals), r = pointers(remotes), b = pointers(backs);
    ASSERT_EQ(FtpSetTransferConnections(h, 4), 0);
    const UINT count = static_cast<UINT>(locals.size());
    ASSERT_EQ(FtpPutNamedFilesA(h, count, l.data(), r.data(), 0), 0)
        << FtpGetLastError() << " " << LogTail();
    ASSERT_EQ(FtpGetNamedFilesA(h, count, b.data(), r.data(), 0), 0)
        << FtpGetLastError() << " " << LogTail();
    for (std::size_t i = 0; i < locals.size(); ++i) {
        const std::string sent = ReadFile(locals[i]);
        EXPECT_TRUE(fs::exists(dir_ / remotes[i]) && ReadFile(dir_ / remotes[i]) == sent)
            << remotes[i];
        EXPECT_TRUE(fs::exists(backs[i]) && ReadFile(backs[i]) == sent) << remotes[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, RealParallel,
                         ::testing::Values(Params{ServerKind::kVsftpd, Tls::kNone, 0},
                                           Params{ServerKind::kVsftpd, Tls::kExplicit, 0},
                                           Params{ServerKind::kPureFtpd, Tls::kNone, 0},
                                           Params{ServerKind::kPureFtpd, Tls::kExplicit, 0},
                                           Params{ServerKind::kPureFtpd, Tls::kNone, 2},
                                           Params{ServerKind::kPureFtpd, Tls::kExplicit, 2},
                                           Params{ServerKind::kProftpd, Tls::kNone, 0},
                                           Params{ServerKind::kProftpd, Tls::kExplicit, 0}),
                         ParamsName);

}  // namespace
}  // namespace qnf::test
