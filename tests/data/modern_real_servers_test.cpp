// Against vsftpd, pure-ftpd and proftpd, plain and with explicit TLS, on
// 127.0.0.1 and on ::1: EPSV and EPRT transfers, MLSD and MLST, UTF-8 names,
// MDTM, and a sparse 5 GiB file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "qnfcli32.h"
#include "support/portable.h"
#include "support/real_servers.h"
#include "support/trusted_ca.h"
#include "support/wide_text.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

// Drives the client against real FTP servers in 12 combinations: three servers, plain or explicit
// TLS, IPv4 or IPv6. The fixture starts the server, points the trust variable at its certificate
// authority before connecting, logs in with image type, and works out where the FTP home directory
// lies on the local disk. Tests can therefore plant and inspect files directly and compare them
// with what the client reports. One test carries a non-ASCII name through upload, listing,
// download and status; the other uses a file too large for 32 bits to check sizes, dates, listings
// and restarts.
constexpr std::uint64_t kFiveGiB = 5ull << 30;
// 4.5 GiB, or 4831838208, lies above 4294967296, so the restart offset itself needs more than 32
// bits while only 512 MiB remain to be read.
constexpr std::uint64_t kRestartAt = kFiveGiB - (512ull << 20);
constexpr char kMarker[] = "end of the 5 GiB";  // the file's last 16 bytes

using Params = std::tuple<ServerKind, Tls, bool>;  // server, TLS, IPv6

std::string ParamsName(const ::testing::TestParamInfo<Params>& info) {
    return std::string(ServerName(std::get<0>(info.param))) + "_" +
           TlsName(std::get<1>(info.param)) + (std::get<2>(info.param) ? "_ipv6" : "_ipv4");
}

class RealModern : public ::testing::TestWithParam<Params> {
  protected:
    void SetUp() override {
        auto [kind, tls, ipv6] = GetParam();
        ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
        initialized_ = true;
        server.ListenOnIpv6(ipv6);
        QNF_START_REAL_SERVER_OR_SKIP(server, kind, tls);
        if (tls != Tls::kNone) trust_.emplace(server.ca_file());
        DWORD options = FTP_OPTION_EXTENDED_PASSIVE | FTP_OPTION_USE_MLSD | FTP_OPTION_UTF8;
        if (tls != Tls::kNone)
            options |= FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH | FTP_OPTION_SECURE_AUTH_TLS;
        h = FtpConnectExA(server.Value("HOST").c_str(), static_cast<UINT>(server.port()), 10,
                          options);
        ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
        ASSERT_EQ(FtpLoginA(h, server.user().c_str(), server.password().c_str(), nullptr), 230);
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

    // A file in the served directory, owned like the directory.
    void Own(const fs::path& path) { ASSERT_TRUE(OwnLike(path, dir_)); }
    void MakeFiveGiBFile(const fs::path& path) {
        { std::ofstream out(path, std::ios::binary); }
        fs::resize_file(path, kFiveGiB);
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(kFiveGiB - 16));
        out.write(kMarker, 16);
        out.close();
        struct tm when {};
        when.tm_year = 2020 - 1900, when.tm_mon = 1, when.tm_mday = 29, when.tm_hour = 23;
        when.tm_min = 59, when.tm_sec = 17;
        ASSERT_TRUE(SetFileTimes(path, FromUtc(when)));
        Own(path);
    }
    bool Mlst() const { return std::get<0>(GetParam()) != ServerKind::kVsftpd; }

    RealServer server;
    HCLIENT h = INVALID_CLIENT;
    fs::path dir_;
    fs::path local_;

  private:
    bool initialized_ = false;
    std::optional<TrustedCa> trust_;
};

TEST_P(RealModern, Utf8NamesRoundTripBothWays) {
    const std::u16string name = u"Καλημέρα-文件-🙂.bin";
    const std::string utf8 =
        "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1-"
        "\xE6\x96\x87\xE4\xBB\xB6-\xF0\x9F\x99\x82.bin";
    const std::string payload(70000, 'u');
    std::ofstream(local_ / "up.bin", std::ios::binary) << payload;
    std::u16string up = u"";
    for (char c : (local_ / "up.bin").string()) up += static_cast<char16_t>(c);

    FtpSetPassiveMode(h, 1);  // EPSV
    ASSERT_EQ(FtpPutFileW(h, W(up.c_str()), W(name.c_str()), 0), 0) << FtpGetLastError();
    EXPECT_TRUE(fs::exists(dir_ / Utf8Path(utf8))) << "the name arrives as UTF-8 bytes";

    ASSERT_EQ(FtpOpenDirectoryA(h, nullptr), 150);
    bool found = false;
    FTPFILESTATUSEXW entry;
    for (BOOL ok = FtpGetFirstFileExW(h, &entry); ok; ok = FtpGetNextFileExW(h, &entry))
        if (U16(entry.szFileName) == name) found = entry.qwFileSize == payload.size();
    FtpCloseDirectory(h);
    EXPECT_TRUE(found) << "listed under its name with its size";

    FtpSetPassiveMode(h, 0);  // EPRT
    std::u16string down = up.substr(0, up.size() - 6) + u"down.bin";
    ASSERT_EQ(FtpGetFileW(h, W(down.c_str()), W(name.c_str()), 0), 0) << FtpGetLastError();
    std::ifstream in(local_ / "down.bin", std::ios::binary);
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, payload);
    FTPFILESTATUSEX status;
    ASSERT_TRUE(FtpGetFileStatusExA(h, utf8.c_str(), &status)) << FtpGetLastError();
    EXPECT_EQ(status.qwFileSize, payload.size());
}

TEST_P(RealModern, FiveGiBFileSizesRestartAndStatus) {
    MakeFiveGiBFile(dir_ / "big.sparse");
    FtpSetPassiveMode(h, 1);

    std::uint64_t exact = 0;
    DWORD narrow = 0;
    ASSERT_EQ(FtpGetFileLengthExA(h, "big.sparse", &exact), 213);
    EXPECT_EQ(exact, kFiveGiB) << "SIZE";
    ASSERT_EQ(FtpGetFileLengthA(h, "big.sparse", &narrow), 213);
    EXPECT_EQ(narrow, 0xFFFFFFFFu);

    FTPFILESTATUSEX status;
    ASSERT_TRUE(FtpGetFileStatusExA(h, "big.sparse", &status)) << FtpGetLastError();
    EXPECT_EQ(status.qwFileSize, kFiveGiB) << (Mlst() ? "MLST" : "STAT");
    if (Mlst()) {
        EXPECT_EQ(status.stFileDate.wYear, 2020);
        EXPECT_EQ(status.stFileDate.wSecond, 17) << "MLST gives seconds";
    }
    SYSTEMTIME modified{};
    ASSERT_EQ(FtpGetFileTimeA(h, "big.sparse", &modified), 213);
    EXPECT_EQ(modified.wYear, 2020);
    EXPECT_EQ(modified.wMonth, 2);
    EXPECT_EQ(modified.wDay, 29);
    EXPECT_EQ(modified.wHour, 23);
    EXPECT_EQ(modified.wMinute, 59);
    EXPECT_EQ(modified.wSecond, 17);

    // MLSD where the server has it, LIST where not; and LIST in every case.
    for (INT format : {FTP_DIRECTORY_AUTO, FTP_DIRECTORY_UNIX}) {
        SCOPED_TRACE(format);
        FtpSetDirectoryFormat(h, format);
        ASSERT_EQ(FtpOpenDirectoryA(h, nullptr), 150) << FtpGetLastError();
        std::map<std::string, std::uint64_t> sizes;
        for (BOOL ok = FtpGetFirstFileExA(h, &status); ok; ok = FtpGetNextFileExA(h, &status))
            sizes[status.szFileName] = status.qwFileSize;
        FtpCloseDirectory(h);
        EXPECT_EQ(sizes["big.sparse"], kFiveGiB);
        EXPECT_EQ(sizes.count("."), 0u);
    }
    FtpSetDirectoryFormat(h, FTP_DIRECTORY_AUTO);

    // The last half gigabyte, from a restart at 4.5 GiB.
    ASSERT_EQ(FtpSetBufferSize(h, 1 << 20), 1 << 20);
    ASSERT_EQ(FtpRestartEx(h, kRestartAt), 0);
    ASSERT_EQ(FtpOpenFileA(h, "big.sparse", FTP_FILE_READ), 150) << FtpGetLastError();
    std::vector<char> chunk(1 << 20);
    std::uint64_t count = 0;
    bool zeros = true;
    std::string tail;
    for (int n; (n = FtpRead(h, chunk.data(), static_cast<INT>(chunk.size()))) > 0;) {
        count += static_cast<std::uint64_t>(n);
        std::string piece(chunk.data(), static_cast<std::size_t>(n));
        tail = (tail + piece).substr((tail + piece).size() > 16 ? (tail + piece).size() - 16 : 0);
        std::size_t check = count == kFiveGiB - kRestartAt ? piece.size() - 16 : piece.size();
        for (std::size_t i = 0; zeros && i < check && i < piece.size(); ++i) zeros = piece[i] == 0;
    }
    EXPECT_EQ(FtpCloseFile(h), 226);
    EXPECT_EQ(count, kFiveGiB - kRestartAt);
    EXPECT_TRUE(zeros);
    EXPECT_EQ(tail, std::string(kMarker, 16));
    EXPECT_EQ(FtpGetBytesCopiedEx(h), kFiveGiB - kRestartAt);

    // A whole-file download restarted near the end: the expected length is
    // the whole file's.
    fs::path partial = local_ / "big.part";
    { std::ofstream out(partial, std::ios::binary); }
    fs::resize_file(partial, kFiveGiB - (1 << 20));
    ASSERT_EQ(FtpRestartEx(h, kFiveGiB - (1 << 20)), 0);
    ASSERT_EQ(FtpGetFileA(h, partial.string().c_str(), "big.sparse", 0), 0) << FtpGetLastError();
    FTPTRANSFERSTATUSEX transfer;
    ASSERT_TRUE(FtpGetTransferStatusExA(h, &transfer));
    EXPECT_EQ(transfer.qwBytesTotal, kFiveGiB);
    EXPECT_EQ(transfer.qwBytesCopied, 1u << 20);
    FTPTRANSFERSTATUS old;
    ASSERT_TRUE(FtpGetTransferStatusA(h, &old));
    EXPECT_EQ(old.dwBytesTotal, 0xFFFFFFFFu);
    EXPECT_EQ(fs::file_size(partial), kFiveGiB);
    {
        std::ifstream in(partial, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(kFiveGiB - 16));
        char end[16];
        in.read(end, 16);
        EXPECT_EQ(std::string(end, 16), std::string(kMarker, 16));
    }  // closed first: Windows removes no open file
    fs::remove(partial);
}

INSTANTIATE_TEST_SUITE_P(Servers, RealModern,
                         ::testing::Combine(::testing::Values(ServerKind::kVsftpd,
                                                              ServerKind::kPureFtpd,
                                                              ServerKind::kProftpd),
                                            ::testing::Values(Tls::kNone, Tls::kExplicit),
                                            ::testing::Bool()),
                         ParamsName);

}  // namespace
}  // namespace qnf::test
