// Verified downloads over several connections against the fake server: each run of bytes a
// connection read is checked with the server's digest of its range, only a bad run is
// fetched again, a run bad every time fails the call, and a server without range digests
// leaves the file "not verified".
#include <stdlib.h>

#include <atomic>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/digest_hex.h"
#include "support/portable.h"
#include "support/stream_fixture.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMiB = 1024 * 1024;

std::string Pattern(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return data;
}

// The file in 64 KiB chunks with a pause between them, so that every connection is still
// reading when the others start.
Download Paced(const std::string& data) {
    Download download;
    for (std::size_t at = 0; at < data.size(); at += 64 * 1024)
        download.chunks.push_back(data.substr(at, 64 * 1024));
    download.pause = Millis(3);
    return download;
}

std::vector<std::string> WithPrefix(const Lines& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

class ParallelVerifyTest : public StreamTest {
  protected:
    void SetUp() override {
        StreamTest::SetUp();
        dir = MakeTempDirectory("qnf-parallel-verify");
        ASSERT_FALSE(dir.empty());
        target = dir + "/file.bin";
    }
    void TearDown() override {
        fs::remove_all(dir);
        StreamTest::TearDown();
    }

    // Serves `first` until the client asks for a digest, `later` from then on; answers
    // XSHA256 with the digest of `truth`'s range, when `digests`.
    void Serve(const std::string& truth, const std::string& first, const std::string& later,
               bool digests) {
        server.On("FEAT", digests ? "211-Features:\r\n SIZE\r\n XSHA256\r\n211 End\r\n"
                                  : "211-Features:\r\n SIZE\r\n211 End\r\n");
        server.On("SIZE", "213 " + std::to_string(truth.size()));
        Handler before = ToHandler(Paced(first));
        Handler after = ToHandler(Paced(later));
        server.On("RETR", [this, before, after](FakeFtpConnection& c, const std::string& line) {
            (asked ? after : before)(c, line);
        });
        server.On("XSHA256", [this, truth](FakeFtpConnection& c, const std::string& line) {
            asked = true;
            // XSHA256 NAME [START END]
            std::vector<std::uint64_t> numbers;
            for (std::size_t at = line.find(' '); at != std::string::npos;
                 at = line.find(' ', at + 1)) {
                std::uint64_t value = 0;
                auto [end, error] =
                    std::from_chars(line.data() + at + 1, line.data() + line.size(), value);
                if (error == std::errc() && (*end == ' ' || end == line.data() + line.size()))
                    numbers.push_back(value);
            }
            std::uint64_t start = numbers.size() == 2 ? numbers[0] : 0;
            std::uint64_t end = numbers.size() == 2 ? numbers[1] : truth.size();
            c.Reply("250 " + Sha256(std::string_view(truth).substr(start, end - start)));
        });
    }

    HCLIENT Client() {
        HCLIENT h = Login();
        EXPECT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
        EXPECT_EQ(FtpSetTransferConnections(h, 4), 0);
        EXPECT_EQ(FtpSetTransferVerification(h, FTP_HASH_SHA256), 0);
        return h;
    }

    std::optional<std::string> Contents() const {
        std::ifstream in(target, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // RETRs sent on any connection after the first digest was asked.
    std::size_t RetrsAfterTheChecks() const {
        std::size_t count = 0;
        bool checking = false;
        for (const auto& line : server.Commands()) {
            if (line.rfind("XSHA256 ", 0) == 0) checking = true;
            if (checking && line.rfind("RETR ", 0) == 0) ++count;
        }
        return count;
    }

    std::atomic<bool> asked{false};
    std::string dir;
    std::string target;
};

TEST_F(ParallelVerifyTest, EachRunIsCheckedByItsRangeAndOnlyABadOneIsFetchedAgain) {
    const std::string truth = Pattern(4 * kMiB);
    std::string damaged = truth;
    damaged[3 * kMiB + 4321] = static_cast<char>(damaged[3 * kMiB + 4321] ^ 0x10);
    Serve(truth, damaged, truth, true);
    HCLIENT h = Client();
    ASSERT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", 0), 0) << FtpGetLastError();
    EXPECT_EQ(FtpGetTransferVerification(h), FTP_VERIFY_MATCHED);
    EXPECT_EQ(Contents(), truth);
    EXPECT_EQ(RetrsAfterTheChecks(), 1u) << "only the run with the bad byte";
    // The ranges asked cover the file once before the bad one is asked again.
    Lines checks = WithPrefix(server.Commands(), "XSHA256 ");
    EXPECT_GE(checks.size(), 2u);
    EXPECT_TRUE(WithPrefix(server.Commands(), "XSHA256 file.bin 0 ").size() >= 1u);
    FtpDisconnect(h);
}

TEST_F(ParallelVerifyTest, ARunBadEveryTimeFailsTheDownload) {
    const std::string truth = Pattern(4 * kMiB);
    std::string damaged = truth;
    damaged[kMiB / 2] = static_cast<char>(damaged[kMiB / 2] ^ 0x01);
    Serve(truth, damaged, damaged, true);
    HCLIENT h = Client();
    EXPECT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", 0), FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_DIGEST_MISMATCH));
    EXPECT_EQ(FtpGetTransferVerification(h), FTP_VERIFY_MISMATCH);
    EXPECT_EQ(RetrsAfterTheChecks(), 3u) << "fetched again three times, then given up";
    EXPECT_FALSE(fs::exists(target + ".qnfpart")) << "nothing to resume from bad bytes";
    // Without a record a resume would take the file's bytes from its start as done.
    EXPECT_EQ(fs::file_size(target), 0u);
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    FtpDisconnect(h);
}

TEST_F(ParallelVerifyTest, WithoutRangeDigestsTheFileIsNotVerified) {
    const std::string truth = Pattern(4 * kMiB);
    Serve(truth, truth, truth, false);
    HCLIENT h = Client();
    ASSERT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", 0), 0) << FtpGetLastError();
    EXPECT_EQ(FtpGetTransferVerification(h), FTP_VERIFY_UNAVAILABLE);
    EXPECT_EQ(Contents(), truth);
    FtpDisconnect(h);
}

}  // namespace
}  // namespace qnf::test
