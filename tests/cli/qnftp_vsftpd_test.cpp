// qnftp against a real vsftpd on 127.0.0.1: a whole session, and the failures users meet.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/qnftp_runner.h"
#include "support/real_servers.h"

namespace qnf::test {
namespace {

class QnftpVsftpd : public ::testing::Test {
  protected:
    void SetUp() override {
        QNF_REQUIRE_QNFTP();
        QNF_START_REAL_SERVER_OR_SKIP(server, ServerKind::kVsftpd);
    }

    std::string Url(const std::string& path) const {
        return "ftp://" + server.user() + "@127.0.0.1:" + std::to_string(server.port()) + "/" +
               path;
    }
    QnftpRun Run(const std::vector<std::string>& args, const std::string& password = "") {
        QnftpSetup setup;
        setup.env["QNFTP_PASSWORD"] = password.empty() ? server.password() : password;
        return RunQnftp(args, setup);
    }
    // A file in the served tree, owned by the server's user as if uploaded.
    void Serve(const std::string& name, const std::string& contents) {
        std::string path = server.root() + "/" + name;
        WriteFile(path, contents);
        if (struct passwd* user = getpwnam(server.user().c_str())) {
            EXPECT_EQ(chown(path.c_str(), user->pw_uid, user->pw_gid), 0);
        }
    }

    RealServer server;
    TempDir dir;
};

TEST_F(QnftpVsftpd, SessionOfEveryCommand) {
    std::string contents = TestBytes(300000, 7);
    WriteFile(dir / "up load.bin", contents);

    QnftpRun mkdir = Run({"mkdir", Url("my%20dir")});
    ASSERT_EQ(mkdir.exit_code, 0) << mkdir.err;
    QnftpRun put = Run({"put", dir / "up load.bin", Url("my%20dir/")});
    ASSERT_EQ(put.exit_code, 0) << put.err;
    EXPECT_EQ(ReadFile(server.root() + "/my dir/up load.bin"), contents);

    QnftpRun ls = Run({"ls", Url("my%20dir")});
    ASSERT_EQ(ls.exit_code, 0) << ls.err;
    EXPECT_NE(ls.out.find("-rw-r--r-- 300000 "), std::string::npos) << ls.out;
    EXPECT_NE(ls.out.find(" up load.bin\n"), std::string::npos) << ls.out;
    QnftpRun raw = Run({"ls", "--raw", Url("my%20dir")});
    ASSERT_EQ(raw.exit_code, 0) << raw.err;
    // The server's own line, untouched: vsftpd shows numeric owners.
    EXPECT_NE(raw.out.find("-rw-r--r--    1 "), std::string::npos) << raw.out;
    EXPECT_NE(raw.out.find(" 300000 "), std::string::npos) << raw.out;

    QnftpRun stat = Run({"stat", Url("my%20dir/up%20load.bin")});
    ASSERT_EQ(stat.exit_code, 0) << stat.err;
    EXPECT_NE(stat.out.find("size: 300000\n"), std::string::npos) << stat.out;
    EXPECT_NE(stat.out.find("type: file\n"), std::string::npos) << stat.out;

    QnftpRun get = Run({"get", Url("my%20dir/up%20load.bin"), dir / "back.bin"});
    ASSERT_EQ(get.exit_code, 0) << get.err;
    EXPECT_EQ(ReadFile(dir / "back.bin"), contents);
    QnftpRun cat = Run({"--active", "cat", Url("my%20dir/up%20load.bin")});
    ASSERT_EQ(cat.exit_code, 0) << cat.err;
    EXPECT_EQ(cat.out, contents);

    QnftpRun mv = Run({"mv", Url("my%20dir/up%20load.bin"), "my dir/renamed.bin"});
    ASSERT_EQ(mv.exit_code, 0) << mv.err;
    EXPECT_TRUE(std::filesystem::exists(server.root() + "/my dir/renamed.bin"));
    QnftpRun quote = Run({"quote", Url("my%20dir"), "PWD"});
    ASSERT_EQ(quote.exit_code, 0) << quote.err;
    EXPECT_EQ(quote.out, "257 \"/my dir\" is the current directory\n");
    QnftpRun rm = Run({"rm", Url("my%20dir/renamed.bin")});
    ASSERT_EQ(rm.exit_code, 0) << rm.err;
    QnftpRun rmdir = Run({"rmdir", Url("my%20dir")});
    ASSERT_EQ(rmdir.exit_code, 0) << rmdir.err;
    EXPECT_FALSE(std::filesystem::exists(server.root() + "/my dir"));
}

TEST_F(QnftpVsftpd, FailuresExitWithTheirClass) {
    Serve("present.txt", "here\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string password;
        int exit_code;
    } cases[] = {
        {"wrong password", {"ls", Url("")}, "not-the-password", 3},
        {"missing remote file", {"get", Url("absent.txt"), dir.path()}, "", 4},
        {"stat of a missing file", {"stat", Url("absent.txt")}, "", 4},
        {"rm of a missing file", {"rm", Url("absent.txt")}, "", 4},
        {"unwritable local path", {"get", Url("present.txt"), dir / "none/x.txt"}, "", 5},
    };
    for (const Case& c : cases) {
        QnftpRun run = Run(c.args, c.password);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("qnftp: "), std::string::npos) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "absent.txt"));
}

TEST_F(QnftpVsftpd, ResumeContinuesAPartialDownloadByteExact) {
    std::string contents = TestBytes(2000000, 9);
    Serve("big.bin", contents);
    WriteFile(dir / "big.bin", contents.substr(0, 777777));
    QnftpRun run = Run({"-v", "--resume", "get", Url("big.bin"), dir.path()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "big.bin"), contents);
    EXPECT_NE(run.err.find("< 350 Restart position accepted (777777)."), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find(server.password()), std::string::npos);
}

// The 5 GiB file past the 32-bit limit: its size, and a resume that ends it.
TEST_F(QnftpVsftpd, FiveGiBFileSizeAndResume) {
    constexpr std::uint64_t kFiveGiB = 5ull << 30;
    Serve("huge.sparse", "");
    std::filesystem::resize_file(server.root() + "/huge.sparse", kFiveGiB);
    QnftpRun stat = Run({"stat", Url("huge.sparse")});
    ASSERT_EQ(stat.exit_code, 0) << stat.err;
    EXPECT_NE(stat.out.find("size: 5368709120\n"), std::string::npos) << stat.out;
    QnftpRun ls = Run({"ls", "-l", Url("")});
    EXPECT_NE(ls.out.find(" 5368709120 "), std::string::npos) << ls.out;

    WriteFile(dir / "huge.sparse", "");
    std::filesystem::resize_file(dir / "huge.sparse", kFiveGiB - (1 << 20));
    QnftpRun run = Run({"-q", "--resume", "get", Url("huge.sparse"), dir.path()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(std::filesystem::file_size(dir / "huge.sparse"), kFiveGiB);
}

}  // namespace
}  // namespace qnf::test

namespace qnf::test {
namespace {

// --segments: one file in ranges over four connections, byte for byte; an interrupted one
// (its record of done ranges beside it) finished with --resume, fetching only the rest.
// put --segments: one file sent in ranges. --parallel: a tree's files, and named files,
// over three connections, both ways.
TEST_F(QnftpVsftpd, SegmentsAndParallelConnections) {
    std::string contents = TestBytes(6 * 1024 * 1024, 23);
    Serve("big.bin", contents);
    QnftpRun get = Run({"-v", "--segments", "4", "get", Url("big.bin"), dir.path()});
    ASSERT_EQ(get.exit_code, 0) << get.err;
    EXPECT_EQ(ReadFile(dir / "big.bin"), contents);
    EXPECT_NE(get.err.find("up to 4 connections"), std::string::npos) << get.err;
    // -v says which connection each line of the extra sessions is from (whether they got
    // a range before the client's own connection read on through the file or not), and
    // shows the client's own as it always does.
    EXPECT_NE(get.err.find("\n> RETR big.bin\n"), std::string::npos) << get.err;
    EXPECT_EQ(get.err.find("[1]"), std::string::npos);
    for (const char* session : {"[2] ", "[3] ", "[4] "}) {
        EXPECT_NE(get.err.find(std::string("\n") + session + "> USER qnftest\n"), std::string::npos)
            << session << get.err;
    }

    // What a failed download in ranges leaves: the first MiB and the last two in place, the
    // rest not yet written.
    std::string partial = contents;
    std::fill(partial.begin() + 1024 * 1024, partial.end() - 2 * 1024 * 1024, '\0');
    WriteFile(dir / "big.bin", partial);
    WriteFile(dir / "big.bin.qnfpart", "qnfpart 1\nsize 6291456\n0 1048576\n4194304 6291456\n");
    QnftpRun resumed = Run({"-v", "--resume", "get", Url("big.bin"), dir.path()});
    ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
    EXPECT_EQ(ReadFile(dir / "big.bin"), contents);
    EXPECT_FALSE(std::filesystem::exists(dir / "big.bin.qnfpart"));
    EXPECT_NE(resumed.err.find("Restart position accepted (1048576)"), std::string::npos)
        << resumed.err;
    EXPECT_EQ(resumed.err.find("(0)"), std::string::npos) << "nothing fetched twice";

    // put --segments: vsftpd writes a STOR after REST in place, so the probe passes (its
    // byte at 64 KiB stored again) and the file goes in ranges, byte for byte.
    std::string upload = TestBytes(5 * 1024 * 1024 + 77, 29);
    WriteFile(dir / "up.bin", upload);
    QnftpRun up = Run({"-v", "--segments", "4", "put", dir / "up.bin", Url("up.bin")});
    ASSERT_EQ(up.exit_code, 0) << up.err;
    EXPECT_EQ(ReadFile(server.root() + "/up.bin"), upload);
    EXPECT_NE(up.err.find("> REST 65536\n"), std::string::npos) << up.err;
    EXPECT_NE(up.err.find("> REST 131072\n"), std::string::npos) << up.err;

    std::filesystem::create_directories(dir / "tree");
    for (int i = 0; i < 12; ++i)
        WriteFile(dir / ("tree/f" + std::to_string(i)), TestBytes(1000 + i, i));
    QnftpRun put = Run({"--parallel", "3", "put", "-r", dir / "tree", Url("")});
    ASSERT_EQ(put.exit_code, 0) << put.err;
    std::filesystem::create_directory(dir / "back");
    QnftpRun back = Run({"--parallel", "3", "get", "-r", Url("tree"), dir / "back"});
    ASSERT_EQ(back.exit_code, 0) << back.err;
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(ReadFile(dir / ("back/tree/f" + std::to_string(i))), TestBytes(1000 + i, i));

    // Named files, the same way: all of them down into one directory, and up again.
    std::vector<std::string> get_named = {"--parallel", "3", "get"};
    for (int i = 0; i < 12; ++i) get_named.push_back(Url("tree/f" + std::to_string(i)));
    std::filesystem::create_directory(dir / "named");
    get_named.push_back(dir / "named");
    QnftpRun named = Run(get_named);
    ASSERT_EQ(named.exit_code, 0) << named.err;
    std::vector<std::string> put_named = {"--parallel", "3", "--create-dirs", "put"};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(ReadFile(dir / ("named/f" + std::to_string(i))), TestBytes(1000 + i, i));
        put_named.push_back(dir / ("named/f" + std::to_string(i)));
    }
    put_named.push_back(Url("named/up/"));
    QnftpRun named_up = Run(put_named);
    ASSERT_EQ(named_up.exit_code, 0) << named_up.err;
    EXPECT_NE(named_up.err.find("qnftp: 12 files, "), std::string::npos) << named_up.err;
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(ReadFile(server.root() + "/named/up/f" + std::to_string(i)),
                  TestBytes(1000 + i, i));
    }

    QnftpRun wrong = Run({"--segments", "2", "ls", Url("")});
    EXPECT_NE(wrong.exit_code, 0);
    EXPECT_NE(wrong.err.find("--segments goes with get and put only"), std::string::npos)
        << wrong.err;
}

}  // namespace
}  // namespace qnf::test
