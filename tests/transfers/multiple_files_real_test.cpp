// Multiple-file transfers against real servers: a prepared directory with files, a
// subdirectory, a symbolic link and a name with blanks, downloaded with and without a mask,
// and a local directory uploaded; the remote directory is the same afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "qnfcli32.h"
#include "support/real_session.h"
#include "support/server_params.h"
#include "support/test_data.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

class RealMultipleFiles : public RealSessionTest {
  protected:
    void SetUp() override {
        RealSessionTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be looked at here before the tree is written.
        if (!IsSkipped() && !HasFatalFailure()) MakeTree();
    }

    void Own(const fs::path& path) { ASSERT_TRUE(OwnLike(path, OnDisk(""))); }

    void MakeTree() {
        fs::path tree = OnDisk("tree");
        fs::create_directories(tree / "subdir");
        std::ofstream(tree / "plain.txt") << "plain text";
        std::ofstream(tree / "name with blanks.txt") << "blanks";
        std::ofstream(tree / "data.bin", std::ios::binary) << RandomBytes(300000, 5);
        std::ofstream(tree / "subdir" / "inner.txt") << "inner";
        ASSERT_TRUE(MakeLink("plain.txt", tree / "link-to-plain"));
        for (const char* name : {"", "subdir", "plain.txt", "name with blanks.txt", "data.bin",
                                 "subdir/inner.txt", "link-to-plain"})
            Own(tree / name);
    }

    // Directory iteration has no fixed order, so the names are sorted to compare with fixed lists.
    // Subdirectories are included, which lets a test notice one that should not be there.
    std::vector<std::string> Names(const fs::path& where) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(where))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string Directory() {
        char path[512] = "";
        EXPECT_EQ(FtpGetDirectoryA(h, path, sizeof path), 257) << FtpGetLastError();
        return path;
    }
};

TEST_P(RealMultipleFiles, DownloadsEveryFileOrTheMatchingOnes) {
    const std::vector<std::string> files = {"data.bin", "link-to-plain", "name with blanks.txt",
                                            "plain.txt"};
    ASSERT_EQ(FtpGetMultipleFilesA(h, local.string().c_str(), "tree", nullptr), 0)
        << FtpGetLastError();
    EXPECT_EQ(Names(local), files) << "every file, the link too, and no directory";
    EXPECT_EQ(Directory(), home) << "back where the call started";
    for (const auto& name : files)
        EXPECT_TRUE(ReadFile(local / name) == ReadFile(OnDisk("tree") / name)) << name;

    // The server chooses what a mask selects: vsftpd also matches a link whose target
    // matches, so only the names that must be there are checked.
    fs::path masked = local / "masked";
    fs::create_directory(masked);
    ASSERT_EQ(FtpGetMultipleFilesA(h, masked.string().c_str(), "tree", "*.txt"), 0)
        << FtpGetLastError();
    std::vector<std::string> got = Names(masked);
    for (const char* name : {"name with blanks.txt", "plain.txt"})
        EXPECT_NE(std::find(got.begin(), got.end(), name), got.end()) << name;
    EXPECT_EQ(std::count(got.begin(), got.end(), "data.bin"), 0);
    EXPECT_EQ(Directory(), home);
}

TEST_P(RealMultipleFiles, UploadsTheLocalFilesAndSkipsSubdirectories) {
    fs::create_directories(local / "out" / "nested");
    std::ofstream(local / "out" / "one.txt") << "one";
    std::ofstream(local / "out" / "two words") << "two";
    std::ofstream(local / "out" / "three.bin", std::ios::binary) << RandomBytes(200000, 9);
    ASSERT_EQ(FtpCreateDirectoryA(h, "incoming"), 257) << FtpGetLastError();
    ASSERT_EQ(FtpPutMultipleFilesA(h, (local / "out").string().c_str(), "incoming", nullptr), 0)
        << FtpGetLastError();
    EXPECT_EQ(Names(OnDisk("incoming")),
              (std::vector<std::string>{"one.txt", "three.bin", "two words"}));
    for (const char* name : {"one.txt", "two words", "three.bin"})
        EXPECT_TRUE(ReadFile(OnDisk("incoming") / name) == ReadFile(local / "out" / name)) << name;
    EXPECT_EQ(Directory(), home);
}

TEST_P(RealMultipleFiles, TheSecondOfThreeFailingEndsTheCall) {
    // Downloads go in listing order; a directory in the way of the second file's name makes
    // its local file impossible to create.
    ASSERT_NE(FtpOpenDirectoryA(h, "tree"), FTP_ERROR);
    std::vector<std::string> files;
    FTPFILESTATUS status;
    for (BOOL found = FtpGetFirstFileA(h, &status); found; found = FtpGetNextFileA(h, &status))
        if (!status.bIsDirectory) files.emplace_back(status.szFileName);
    FtpCloseDirectory(h);
    ASSERT_GE(files.size(), 3u);
    fs::create_directory(local / files[1]);
    EXPECT_EQ(FtpGetMultipleFilesA(h, local.string().c_str(), "tree", nullptr), FTP_ERROR);
    EXPECT_TRUE(fs::is_regular_file(local / files[0])) << "the first file stays";
    EXPECT_FALSE(fs::exists(local / files[2])) << "nothing after the failure";
    EXPECT_EQ(Directory(), home);
}

// Without this instantiation the parameterized tests above would have no servers or modes to run
// with.
INSTANTIATE_TEST_SUITE_P(Servers, RealMultipleFiles, EveryServerPassiveAndActive(),
                         ServerAndModeName);

}  // namespace
}  // namespace qnf::test
