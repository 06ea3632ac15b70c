// The mirror against the fake server: a hostile listing writes nothing outside the local
// root, and the patterns.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/portable.h"
#include "support/stream_fixture.h"
#include "transfers/mirror_patterns.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

struct Actions {
    std::vector<std::pair<DWORD, std::string>> seen;
};

BOOL Collect(HCLIENT, LPFTPMIRRORACTION action, DWORD_PTR param) {
    reinterpret_cast<Actions*>(param)->seen.emplace_back(action->dwAction, action->szPath);
    return 1;
}

std::string Line(const std::string& name, char type = '-') {
    return std::string(1, type) + "rw-r--r--    1 1001     1001            2 Jan 02  2019 " + name +
           "\r\n";
}

class MirrorTest : public StreamTest {
  protected:
    void SetUp() override {
        StreamTest::SetUp();
        outer = MakeTempDirectory("qnf-mirror");
        ASSERT_FALSE(outer.empty());
        fs::create_directory(outer / "root");
    }
    void TearDown() override {
        if (h != INVALID_CLIENT) FtpDisconnect(h);
        fs::remove_all(outer);
        StreamTest::TearDown();
    }

    HCLIENT h = INVALID_CLIENT;
    fs::path outer;  // the local root is outer/root: anything else in outer escaped it
};

TEST_F(MirrorTest, AHostileListingWritesNothingOutsideTheLocalRoot) {
    // One LIST answers for every directory: the names would climb out if taken as paths.
    const std::string listing = Line("../escaped") + Line("..", 'd') + Line("sub/../../x") +
                                Line("back\\slash") + Line("/etc/abs") + Line("ok.txt") +
                                Line(".", 'd');
    server.On("LIST", Download{.chunks = {listing}});
    server.On("RETR", Download{.chunks = {"ok"}});
    h = Login();
    Actions actions;
    FTPMIRROROPTIONS options{};
    options.dwSize = sizeof options;
    options.lpfnAction = Collect;
    options.dwParam = reinterpret_cast<DWORD_PTR>(&actions);
    ASSERT_EQ(FtpMirrorDirectoryA(h, (outer / "root").string().c_str(), "remote", &options), 0)
        << FtpGetLastError();
    std::set<std::string> everything;
    for (const auto& entry : fs::recursive_directory_iterator(outer))
        everything.insert(fs::relative(entry.path(), outer).generic_string());
    EXPECT_EQ(everything, (std::set<std::string>{"root", "root/ok.txt"}));
    std::set<std::string> unsafe;
    for (const auto& [action, path] : actions.seen)
        if (action == FTP_MIRROR_ACTION_UNSAFE) unsafe.insert(path);
    EXPECT_EQ(unsafe.size(), 6u) << "every hostile name is reported, none is copied";
    for (const std::string& line : server.Commands())
        EXPECT_EQ(line.find(".."), std::string::npos) << line;
}

TEST_F(MirrorTest, BadRecordsAreRefusedBeforeAnythingIsSent) {
    h = Login();
    FTPMIRROROPTIONS options{};
    EXPECT_EQ(FtpMirrorDirectoryA(h, outer.string().c_str(), "r", &options), FTP_ERROR)
        << "no size";
    options.dwSize = sizeof options;
    options.dwFlags = 0x100;
    EXPECT_EQ(FtpMirrorDirectoryA(h, outer.string().c_str(), "r", &options), FTP_ERROR)
        << "unknown flag";
    options.dwFlags = FTP_MIRROR_CHECKSUM;
    options.dwHashAlgorithm = FTP_HASH_CRC32;
    EXPECT_EQ(FtpMirrorDirectoryA(h, outer.string().c_str(), "r", &options), FTP_ERROR)
        << "no local CRC";
    options.dwHashAlgorithm = 0;
    EXPECT_EQ(FtpMirrorDirectoryA(h, "", "r", &options), FTP_ERROR) << "no local root";
    EXPECT_EQ(FtpMirrorDirectoryA(h, outer.string().c_str(), "r", nullptr), FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
}

TEST(MirrorPatterns, GlobsOnThePathOrOnTheName) {
    struct Case {
        const char* pattern;
        const char* path;
        bool matches;
    };
    const Case cases[] = {
        {"*.tmp", "a.tmp", true},
        {"*.tmp", "dir/deep/a.tmp", true},  // no "/": the name at any depth
        {"*.tmp", "a.tmp.keep", false},
        {"dir/*.o", "dir/x.o", true},
        {"dir/*.o", "dir/sub/x.o", false},  // "*" stops at "/"
        {"dir/**.o", "dir/sub/x.o", true},
        {"**/cache", "a/b/cache", true},
        {"?.txt", "a.txt", true},
        {"?.txt", "ab.txt", false},
        {"[abc]1", "b1", true},
        {"[!abc]1", "b1", false},
        {"[a-c]1", "c1", true},
        {"[]]x", "]x", true},
        {"[unclosed", "[unclosed", true},
        {"sub/?", "sub/x", true},
        {"a?b", "a/b", false},
    };
    for (const Case& c : cases) {
        PathPatterns patterns(c.pattern);
        EXPECT_EQ(patterns.Matches(c.path), c.matches) << c.pattern << " on " << c.path;
    }
    PathPatterns several("*.o\r\n\n*.tmp\n");
    EXPECT_TRUE(several.Matches("x.tmp") && several.Matches("y.o") && !several.Matches("z.c"));
    EXPECT_TRUE(PathPatterns(nullptr).empty());
    // A hostile name against a pattern of many stars takes steps, not a backtracking storm.
    EXPECT_FALSE(GlobMatches("*a*a*a*a*a*a*a*a*a*b", std::string(500, 'a')));
}

}  // namespace
}  // namespace qnf::test
