// The mirror against real servers: a tree with subdirectories, blanks and UTF-8 in names
// copied down and up; a second run over the unchanged tree sends no RETR, STOR, MFMT or DELE
// (counted in the server's own command log); changes in time only, in content only, deletes
// with their maximum, a dry run, exclusions and an interrupted run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/portable.h"
#include "support/real_secure_session.h"
#include "support/test_data.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

constexpr time_t kOld = 1262347200;     // 2010-01-01 12:00:00 UTC
constexpr time_t kRecent = 1700000000;  // 2023-11-14 22:13:20 UTC

struct Seen {
    std::vector<std::pair<DWORD, std::string>> actions;
    HCLIENT stopAfterFirstCopy = INVALID_CLIENT;
};

BOOL OnAction(HCLIENT hClient, LPFTPMIRRORACTION action, DWORD_PTR param) {
    Seen* seen = reinterpret_cast<Seen*>(param);
    seen->actions.emplace_back(action->dwAction, action->szPath);
    return !(seen->stopAfterFirstCopy == hClient && action->dwAction == FTP_MIRROR_ACTION_COPY);
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void SetTime(const fs::path& path, time_t when) {
    ASSERT_TRUE(SetFileTimes(path, when)) << path;
}

// Every regular file below `root` with its contents, by relative path.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && !entry.is_symlink())
            files[Utf8Of(fs::relative(entry.path(), root))] = ReadAll(entry.path());
    }
    return files;
}

class RealMirror : public RealSecureSessionTest {
  protected:
    // The tree the tests mirror, on the server under "src".
    const std::map<std::string, std::string> kTree = {
        {"top.txt", "top level\n"},
        {"with blanks in name.txt", RandomBytes(5000, 1)},
        {"sub/inner.bin", RandomBytes(70000, 2)},
        {"sub/deeper/leaf.txt", "leaf"},
        {"sub/deeper/\xc3\xa9t\xc3\xa9 \xe2\x82\xac.txt", "utf-8"},
        {"empty dir/keep", ""},
    };

    void MakeRemoteTree() {
        for (const auto& [path, bytes] : kTree) {
            MakeFile("src/" + path, bytes);
            SetTime(OnDisk("src/" + path), path == "top.txt" ? kRecent : kOld);
        }
    }

    int Mirror(DWORD flags, const std::string& local, const std::string& remote,
               FTPMIRROROPTIONS* out = nullptr, const char* exclude = nullptr,
               DWORD maxDelete = 0) {
        FTPMIRROROPTIONS options{};
        options.dwSize = sizeof options;
        options.dwFlags = flags;
        options.dwMaxDelete = maxDelete;
        options.lpszExclude = exclude;
        options.lpfnAction = OnAction;
        options.dwParam = reinterpret_cast<DWORD_PTR>(&seen);
        seen.actions.clear();
        int result = FtpMirrorDirectoryA(h, local.c_str(), remote.c_str(), &options);
        if (out != nullptr) *out = options;
        return result;
    }

    // The commands of the server's log since the last call that change or move files.
    std::vector<std::string> FileCommandsSinceLastLook() {
        std::string path =
            kind() == ServerKind::kProftpd ? server.Value("COMMAND_LOG") : server.log_file();
        std::ifstream in(path);
        std::vector<std::string> found;
        std::string line;
        std::size_t number = 0;
        static const std::regex kFileCommand("\\b(RETR|STOR|MFMT|DELE|RMD|SITE UTIME)\\b");
        while (std::getline(in, line)) {
            if (number++ < logLinesSeen_) continue;
            if (std::regex_search(line, kFileCommand)) found.push_back(line);
        }
        logLinesSeen_ = number;
        return found;
    }

    Seen seen;

  private:
    std::size_t logLinesSeen_ = 0;
};

TEST_P(RealMirror, DownloadTwiceThenChangesInTimeAndContent) {
    MakeRemoteTree();
    const std::string dest = Local("copy");
    FTPMIRROROPTIONS result{};
    ASSERT_EQ(Mirror(FTP_MIRROR_DOWNLOAD, dest, "src", &result), 0) << FtpGetLastError();
    EXPECT_EQ(Tree(dest), kTree);
    EXPECT_EQ(result.dwFilesCopied, kTree.size());
    struct stat status {};
    ASSERT_EQ(::stat((dest + "/sub/inner.bin").c_str(), &status), 0);
    if (kind() == ServerKind::kProftpd) {
        EXPECT_EQ(status.st_mtime, kOld) << "from MLSD, exact";
    }
    EXPECT_FALSE(fs::exists(dest + "/.top.txt.qnfpart"));

    FileCommandsSinceLastLook();
    ASSERT_EQ(Mirror(FTP_MIRROR_DOWNLOAD, dest, "src", &result), 0) << FtpGetLastError();
    EXPECT_EQ(result.dwFilesCopied, 0u);
    EXPECT_EQ(FileCommandsSinceLastLook(), std::vector<std::string>{}) << "nothing to do";

    // A changed time alone is a change.
    SetTime(OnDisk("src/sub/deeper/leaf.txt"), kOld + 86400 * 3);
    ASSERT_EQ(Mirror(FTP_MIRROR_DOWNLOAD, dest, "src", &result), 0) << FtpGetLastError();
    EXPECT_EQ(result.dwFilesCopied, 1u);
    EXPECT_EQ(FileCommandsSinceLastLook().size(), 1u);

    // Other content, same size and time: found only by the digests.
    fs::path inner = OnDisk("src/sub/inner.bin");
    std::string changed = kTree.at("sub/inner.bin");
    changed[100] = static_cast<char>(changed[100] ^ 0x55);
    std::ofstream(inner, std::ios::binary) << changed;
    SetTime(inner, kOld);
    ASSERT_EQ(Mirror(FTP_MIRROR_DOWNLOAD, dest, "src", &result), 0);
    EXPECT_EQ(result.dwFilesCopied, 0u) << "size and time alone cannot see it";
    ASSERT_EQ(
        Mirror(FTP_MIRROR_DOWNLOAD | FTP_MIRROR_CHECKSUM | FTP_MIRROR_VERIFY, dest, "src", &result),
        0)
        << FtpGetLastError();
    if (kind() == ServerKind::kProftpd) {
        EXPECT_EQ(result.dwFilesCopied, 1u);
        EXPECT_EQ(ReadAll(dest + "/sub/inner.bin"), changed);
        EXPECT_EQ(result.dwFilesNotVerified, 0u);
    } else {
        EXPECT_EQ(result.dwFilesCopied, 0u) << "no digests: the times decide";
    }
}

TEST_P(RealMirror, DeletesOnlyWhenAskedAndWithinTheirMaximum) {
    MakeRemoteTree();
    const std::string dest = Local("copy");
    ASSERT_EQ(Mirror(FTP_MIRROR_DOWNLOAD, dest, "src"), 0) << FtpGetLastError();
    std::ofstream(dest + "/extra1") << "x";
    fs::create_directories(dest + "/gone/deep");
    std::ofstream(dest + "/gone/deep/extra2") << "y";
    std::ofstream(dest + "/keep.tmp") << "excluded";

    ASSERT_EQ(Mirror(FTP_MIRROR_DOWNLOAD, dest, "src"), 0);
    EXPECT_TRUE(fs::exists(dest + "/extra1")) << "not asked to delete";

    FTPMIRROROPTIONS result{};
    EXPECT_EQ(Mirror(FTP_MIRROR_DOWNLOAD | FTP_MIRROR_DELETE, dest, "src", &result, "*.tmp", 3),
              FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_DELETE_LIMIT));
    EXPECT_EQ(result.dwFilesDeleted, 0u);
    EXPECT_TRUE(fs::exists(dest + "/extra1") && fs::exists(dest + "/gone/deep/extra2"));

    ASSERT_EQ(Mirror(FTP_MIRROR_DOWNLOAD | FTP_MIRROR_DELETE | FTP_MIRROR_DRY_RUN, dest, "src",
                     &result, "*.tmp", 4),
              0);
    std::set<std::string> deletes;
    for (const auto& [action, path] : seen.actions)
        if (action == FTP_MIRROR_ACTION_DELETE || action == FTP_MIRROR_ACTION_RMDIR)
            deletes.insert(path);
    EXPECT_EQ(deletes, (std::set<std::string>{"extra1", "gone", "gone/deep", "gone/deep/extra2"}));
    EXPECT_TRUE(fs::exists(dest + "/extra1")) << "a dry run deletes nothing";

    ASSERT_EQ(Mirror(FTP_MIRROR_DOWNLOAD | FTP_MIRROR_DELETE, dest, "src", &result, "*.tmp", 4), 0)
        << FtpGetLastError();
    EXPECT_EQ(result.dwFilesDeleted, 4u);
    EXPECT_FALSE(fs::exists(dest + "/extra1") || fs::exists(dest + "/gone"));
    EXPECT_TRUE(fs::exists(dest + "/keep.tmp")) << "excluded: left alone";
    EXPECT_EQ(Tree(dest).size(), kTree.size() + 1);
}

TEST_P(RealMirror, ADryRunChangesNothingOnEitherSide) {
    MakeRemoteTree();
    FTPMIRROROPTIONS result{};
    ASSERT_EQ(Mirror(FTP_MIRROR_DOWNLOAD | FTP_MIRROR_DRY_RUN, Local("copy"), "src", &result), 0);
    EXPECT_FALSE(fs::exists(Local("copy")));
    EXPECT_EQ(result.dwFilesCopied, 0u);
    std::set<std::string> copies;
    for (const auto& [action, path] : seen.actions)
        if (action == FTP_MIRROR_ACTION_COPY) copies.insert(path);
    EXPECT_EQ(copies.size(), kTree.size()) << "every copy is reported";

    fs::create_directories(local / "up");
    std::ofstream(local / "up" / "new.txt") << "new";
    FileCommandsSinceLastLook();
    ASSERT_EQ(Mirror(FTP_MIRROR_UPLOAD | FTP_MIRROR_DELETE | FTP_MIRROR_DRY_RUN, Local("up"), "src",
                     &result),
              0)
        << FtpGetLastError();
    EXPECT_EQ(FileCommandsSinceLastLook(), std::vector<std::string>{});
    EXPECT_EQ(Tree(OnDisk("src")), kTree);
}

TEST_P(RealMirror, UploadTwiceThenAnInterruptedRunIsFinishedByTheNext) {
    fs::path up = local / "up";
    for (const auto& [path, bytes] : kTree) {
        const fs::path file = up / Utf8Path(path);  // the names are UTF-8 on every system
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        SetTime(file, kOld);
    }
    std::ofstream(up / "skip.o") << "object";
    // A link in the tree is left out; where the system made none, the rest still holds.
    ASSERT_TRUE(MakeFileLink("top.txt", up / "link") || kLinksMayBeMissing);
    ASSERT_TRUE(FtpCreateDirectoryA(h, "dst") != FTP_ERROR);
    FTPMIRROROPTIONS result{};
    ASSERT_EQ(Mirror(FTP_MIRROR_UPLOAD, Utf8Of(up), "dst", &result, "*.o"), 0) << FtpGetLastError();
    EXPECT_EQ(Tree(OnDisk("dst")), kTree) << "no link, no excluded file";
    struct stat status {};
    ASSERT_EQ(::stat(OnDisk("dst/sub/inner.bin").string().c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, kOld) << "the time is set after the upload";

    FileCommandsSinceLastLook();
    ASSERT_EQ(Mirror(FTP_MIRROR_UPLOAD, Utf8Of(up), "dst", &result, "*.o"), 0);
    EXPECT_EQ(result.dwFilesCopied, 0u);
    EXPECT_EQ(FileCommandsSinceLastLook(), std::vector<std::string>{}) << "nothing to do";

    // Stopped after the first copy, then run again.
    const std::string dest = Local("down");
    seen.stopAfterFirstCopy = h;
    EXPECT_EQ(Mirror(FTP_MIRROR_DOWNLOAD, dest, "dst", &result), FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_CANCELED));
    EXPECT_EQ(result.dwFilesCopied, 1u);
    seen.stopAfterFirstCopy = INVALID_CLIENT;
    ASSERT_EQ(Mirror(FTP_MIRROR_DOWNLOAD, dest, "dst", &result), 0) << FtpGetLastError();
    EXPECT_EQ(result.dwFilesCopied, kTree.size() - 1);
    EXPECT_EQ(Tree(dest), kTree);
}

TEST_P(RealMirror, OverSeveralConnectionsBothWays) {
    MakeRemoteTree();
    ASSERT_EQ(FtpSetTransferConnections(h, 4), 0) << FtpGetLastError();
    FTPMIRROROPTIONS result{};
    const std::string dest = Local("copy");
    ASSERT_EQ(Mirror(FTP_MIRROR_DOWNLOAD, dest, "src", &result), 0) << FtpGetLastError();
    EXPECT_EQ(Tree(dest), kTree);
    EXPECT_EQ(result.dwFilesCopied, kTree.size());
    struct stat status {};
    ASSERT_EQ(::stat((dest + "/with blanks in name.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime / 86400, kOld / 86400) << "dated after the pooled copy";
    ASSERT_EQ(Mirror(FTP_MIRROR_UPLOAD, dest, "back", &result), 0) << FtpGetLastError();
    EXPECT_EQ(Tree(OnDisk("back")), kTree);
    FileCommandsSinceLastLook();
    ASSERT_EQ(Mirror(FTP_MIRROR_UPLOAD, dest, "back", &result), 0) << FtpGetLastError();
    ASSERT_EQ(Mirror(FTP_MIRROR_DOWNLOAD, dest, "src", &result), 0) << FtpGetLastError();
    EXPECT_EQ(FileCommandsSinceLastLook(), std::vector<std::string>{}) << "nothing to do";
}

INSTANTIATE_TEST_SUITE_P(Servers, RealMirror,
                         ::testing::Values(ServerAndTls{ServerKind::kProftpd, Tls::kNone},
                                           ServerAndTls{ServerKind::kProftpd, Tls::kExplicit},
                                           ServerAndTls{ServerKind::kVsftpd, Tls::kNone}),
                         ServerAndTlsName);

}  // namespace
}  // namespace qnf::test
