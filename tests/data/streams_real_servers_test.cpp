// Streams against real servers on loopback: passive and active, download,
// upload, append, unique store, restart, a byte-exact round trip.
#include <gtest/gtest.h>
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

class RealStreams : public RealSessionTest {
  protected:
    void MakeFile(const std::string& name, const std::string& bytes) {
        fs::path file = OnDisk(name);
        std::ofstream(file, std::ios::binary) << bytes;
        ASSERT_TRUE(OwnLike(file, file.parent_path()));
    }

    std::string Download(const std::string& name, int chunk = 65536) {
        EXPECT_EQ(FtpOpenFileA(h, name.c_str(), FTP_FILE_READ), 150) << FtpGetLastError();
        std::string bytes, buffer(static_cast<std::size_t>(chunk), '\0');
        int n;
        while ((n = FtpRead(h, buffer.data(), chunk)) > 0)
            bytes.append(buffer, 0, static_cast<std::size_t>(n));
        // Zero and negative results both end the loop; the last error tells a complete stream from
        // a broken one, and is read before FtpCloseFile can change it.
        EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_EOF));
        EXPECT_EQ(FtpCloseFile(h), 226);
        return bytes;
    }

    int Upload(const std::string& name, UINT mode, const std::string& bytes) {
        int code = FtpOpenFileA(h, name.c_str(), mode);
        // A refused open returns its own code, as there is no stream to close; otherwise the
        // caller gets the closing reply.
        if (code != 150 && code != 125) return code;
        for (std::size_t at = 0; at < bytes.size(); at += 1 << 20) {
            // The last piece is what is left: "first\n" is one write of 6 bytes, 50 MiB is 50 full
            // writes. Empty input writes nothing but still opens and closes.
            int n = static_cast<int>(std::min<std::size_t>(1 << 20, bytes.size() - at));
            EXPECT_EQ(FtpWrite(h, bytes.data() + at, n), n);
        }
        return FtpCloseFile(h);
    }
};

TEST_P(RealStreams, RoundTripOfFiftyMebibytes) {
    std::string bytes = RandomBytes(50u << 20, 7);
    ASSERT_EQ(FtpSetBufferSize(h, 1 << 20), 1 << 20);
    EXPECT_EQ(Upload("random.bin", FTP_FILE_WRITE, bytes), 226);
    EXPECT_TRUE(ReadFile(OnDisk("random.bin")) == bytes) << "upload differs";
    EXPECT_TRUE(Download("random.bin", 1 << 20) == bytes) << "download differs";
    // The count covers the download alone, not both transfers.
    EXPECT_EQ(FtpGetBytesCopied(h), bytes.size());
}

TEST_P(RealStreams, AppendUniqueAndRestart) {
    EXPECT_EQ(Upload("log.txt", FTP_FILE_WRITE, "first\n"), 226);
    EXPECT_EQ(Upload("log.txt", FTP_FILE_APPEND, "second\n"), 226);
    EXPECT_EQ(ReadFile(OnDisk("log.txt")), "first\nsecond\n");

    int unique = Upload("unique.txt", FTP_FILE_UNIQUE, "u");
    EXPECT_TRUE(unique == 226 || unique == 250) << unique;

    std::string bytes = RandomBytes(100000, 3);
    MakeFile("restart.bin", bytes);
    // The offset applies to the next open, so 60,000 of the 100,000 bytes should arrive.
    ASSERT_EQ(FtpRestart(h, 40000), 0);
    EXPECT_TRUE(Download("restart.bin") == bytes.substr(40000));
}

TEST_P(RealStreams, AsciiDownloadHandsOutLines) {
    MakeFile("text.txt", "one\ntwo\nthree\n");
    ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_ASCII), 200);
    ASSERT_EQ(FtpOpenFileA(h, "text.txt", FTP_FILE_READ), 150);
    std::vector<std::string> lines;
    char line[128];
    int n;
    while ((n = FtpRead(h, line, sizeof line)) > 0) lines.emplace_back(line, n);
    EXPECT_EQ(FtpCloseFile(h), 226);
    // Each read is one line; some servers convert line ends to CR LF, some don't.
    for (auto& l : lines)
        if (l.size() >= 2 && l[l.size() - 2] == '\r') l.erase(l.size() - 2, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "two\n", "three\n"}));
}

TEST_P(RealStreams, MissingFileLeavesNoStream) {
    EXPECT_EQ(FtpOpenFileA(h, "no-such-file", FTP_FILE_READ), FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_ACCESS));
    // A reply left over from the refused open would be read here in place of the 200.
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200) << "the control connection is in step";
}

INSTANTIATE_TEST_SUITE_P(Servers, RealStreams, EveryServerPassiveAndActive(), ServerAndModeName);

}  // namespace
}  // namespace qnf::test
