// Listings, STAT and SIZE against real servers on loopback, for a prepared
// tree: a plain file, a name with blanks, a symbolic link, a subdirectory, an
// old file and a recent one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>

#include "qnfcli32.h"
#include "support/portable.h"
#include "support/real_servers.h"
#include "support/server_params.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

// Runs the client's directory listing, STAT and SIZE calls against real FTP servers, once for each
// pairing of server and transfer mode. SetUp logs in, asks for the working directory and turns the
// answer into a local path, so that the tree is built on disk where the server will look for it.
// The test then reads the tree back over the protocol and compares it with a table keyed by file
// name, which makes the server's sort order irrelevant.
struct Expected {
    bool directory;
    DWORD size;
    int year;  // 0: this year or last (a recent file shows no year)
};

class RealListing : public ::testing::TestWithParam<ServerAndMode> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
        initialized_ = true;
        QNF_START_REAL_SERVER_OR_SKIP(server, std::get<0>(GetParam()));
        h = FtpConnectA("127.0.0.1", server.port(), 10);
        ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
        ASSERT_EQ(FtpLoginA(h, server.user().c_str(), server.password().c_str(), nullptr), 230);
        FtpSetPassiveMode(h, std::get<1>(GetParam()));
        char path[512] = "";
        ASSERT_EQ(FtpGetDirectoryA(h, path, sizeof path), 257);
        std::string home = path;
        // The server may report a full local path or one seen from its own root. With a root of
        // /srv/x, the answer /srv/x/home is used as it is, while /home becomes /srv/x/home.
        // relative_path drops the leading slash; joined with an absolute path, the root would be
        // discarded.
        fs::path dir = home.rfind(server.root(), 0) == 0
                           ? fs::path(home)
                           : fs::path(server.root()) / fs::path(home).relative_path();
        MakeTree(dir / "tree");
    }
    void TearDown() override {
        if (h != INVALID_CLIENT) FtpDisconnect(h);
        server.Stop();
        if (initialized_) FtpUninitialize();
    }

    static void Own(const fs::path& path, const fs::path& like) {
        ASSERT_TRUE(OwnLike(path, like));
    }

    static void SetTime(const fs::path& path, std::time_t when) {
        ASSERT_TRUE(SetFileTimes(path, when));
    }

    void MakeTree(const fs::path& tree) {
        fs::create_directories(tree / "subdir");
        std::ofstream(tree / "plain.txt") << std::string(1234, 'p');
        std::ofstream(tree / "name with blanks.txt") << "blank";
        std::ofstream(tree / "old.txt") << "old";
        std::ofstream(tree / "recent.txt") << "recent!";
        ASSERT_TRUE(MakeLink("plain.txt", tree / "link-to-plain"));
        struct tm old {};
        old.tm_year = 2001 - 1900, old.tm_mon = 5, old.tm_mday = 15, old.tm_hour = 12;
        SetTime(tree / "old.txt", FromUtc(old));
        SetTime(tree / "recent.txt", std::time(nullptr) - 3600);
        for (const char* name : {"subdir", "plain.txt", "name with blanks.txt", "old.txt",
                                 "recent.txt", "link-to-plain"})
            Own(tree / name, tree.parent_path());
        Own(tree, tree.parent_path());
    }

    RealServer server;
    HCLIENT h = INVALID_CLIENT;

  private:
    bool initialized_ = false;
};

TEST_P(RealListing, PreparedTreeGivesTheRightRecords) {
    const std::map<std::string, Expected> expected = {
        {"subdir", {true, 0, 0}},
        {"plain.txt", {false, 1234, 0}},
        {"name with blanks.txt", {false, 5, 0}},
        {"old.txt", {false, 3, 2001}},
        {"recent.txt", {false, 7, 0}},
    };
    ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
    int opened = FtpOpenDirectoryA(h, "tree");
    ASSERT_TRUE(opened == 150 || opened == 125) << opened << " " << FtpGetLastError();
    std::map<std::string, FTPFILESTATUS> seen;
    FTPFILESTATUS status;
    for (BOOL ok = FtpGetFirstFileA(h, &status); ok; ok = FtpGetNextFileA(h, &status))
        seen[status.szFileName] = status;
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_ENDOFLIST));
    EXPECT_EQ(FtpCloseDirectory(h), 226);
    EXPECT_EQ(FtpGetDirectoryFormat(h), FTP_DIRECTORY_UNIX);

    std::tm now = UtcTime(std::time(nullptr));
    for (const auto& [name, want] : expected) {
        ASSERT_TRUE(seen.count(name)) << name;
        const FTPFILESTATUS& s = seen[name];
        EXPECT_EQ(s.bIsDirectory != 0, want.directory) << name;
        if (!want.directory) {
            EXPECT_EQ(s.dwFileSize, want.size) << name;
        }
        if (want.year != 0) {
            EXPECT_EQ(s.stFileDate.wYear, want.year) << name;
            EXPECT_EQ(s.stFileDate.wMonth, 6) << name;
            EXPECT_EQ(s.stFileDate.wDay, 15) << name;
        } else {
            EXPECT_GE(s.stFileDate.wYear, now.tm_year + 1900 - 1) << name;
        }
    }
    // The link: a record of its own under its own name, shown as a directory
    // or not depending on how the layout marks links.
    EXPECT_TRUE(seen.count("link-to-plain")) << "the link's name, without its target";

    // STAT and SIZE on each file; the link is followed to its target.
    for (const auto& [name, want] : expected) {
        if (want.directory) continue;
        std::string path = "tree/" + name;
        FTPFILESTATUS one;
        bool blanks = name.find(' ') != std::string::npos;
        if (blanks && std::get<0>(GetParam()) == ServerKind::kPureFtpd) {
            // pure-ftpd splits STAT's argument at blanks and lists nothing.
            EXPECT_FALSE(FtpGetFileStatusA(h, path.c_str(), &one)) << path;
            EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_ACCESS));
        } else {
            ASSERT_TRUE(FtpGetFileStatusA(h, path.c_str(), &one))
                << path << " " << FtpGetLastError();
            EXPECT_STREQ(one.szFileName, path.c_str());
            EXPECT_EQ(one.dwFileSize, want.size) << path;
            EXPECT_EQ(one.bIsDirectory, 0) << path;
        }
        DWORD bytes = 0;
        EXPECT_EQ(FtpGetFileLengthA(h, path.c_str(), &bytes), 213) << path;
        EXPECT_EQ(bytes, want.size) << path;
    }
    FTPFILESTATUS link;
    ASSERT_TRUE(FtpGetFileStatusA(h, "tree/link-to-plain", &link)) << FtpGetLastError();
    EXPECT_EQ(link.dwFileSize, 1234u) << "the target's size, found next to the link";
    EXPECT_STREQ(link.szFileName, "tree/link-to-plain");

    // A missing file is not found, also where STAT lists nothing for it (vsftpd, pure-ftpd)
    // and the length falls back to STAT after SIZE's 550. proftpd answers STAT with 450.
    const DWORD missing =
        std::get<0>(GetParam()) == ServerKind::kProftpd ? ERROR_FTP_FILEBUSY : ERROR_FTP_ACCESS;
    FTPFILESTATUS none;
    EXPECT_FALSE(FtpGetFileStatusA(h, "tree/no-such-file", &none));
    EXPECT_EQ(FtpGetLastError(), missing);
    DWORD bytes = 7;
    EXPECT_EQ(FtpGetFileLengthA(h, "tree/no-such-file", &bytes), FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), missing);
    EXPECT_EQ(bytes, 0u);
}

INSTANTIATE_TEST_SUITE_P(Servers, RealListing, EveryServerPassiveAndActive(), ServerAndModeName);

}  // namespace
}  // namespace qnf::test
