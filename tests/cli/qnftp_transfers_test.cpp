// qnftp's transfers against the fake server: several files per login, trees, resumed and
// piped uploads, retries, a rate limit, ~/.netrc and link targets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/fake_ftp_server.h"
#include "support/qnftp_runner.h"

namespace qnf::test {
namespace {

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

bool HasLineStarting(const std::string& text, const std::string& start) {
    return ("\n" + text).find("\n" + start) != std::string::npos;
}

class QnftpTransfers : public ::testing::Test {
  protected:
    void SetUp() override { QNF_REQUIRE_QNFTP(); }

    std::string Url(const std::string& path, const std::string& user = "alice") const {
        return "ftp://" + (user.empty() ? "" : user + "@") +
               "127.0.0.1:" + std::to_string(server.port()) + "/" + path;
    }
    QnftpRun Run(std::vector<std::string> args, QnftpSetup setup = {}) {
        if (setup.env.count("QNFTP_PASSWORD") == 0) setup.env["QNFTP_PASSWORD"] = "pw";
        return RunQnftp(args, setup);
    }

    FakeFtpServer server;
    TempDir dir;
};

TEST_F(QnftpTransfers, SeveralFilesShareOneLogin) {
    server.On("RETR", [](FakeFtpConnection& c, const std::string& line) {
        ToHandler(Download{.chunks = {"contents of " + line.substr(5)}})(c, line);
    });
    QnftpRun get = Run({"get", Url("a.txt"), Url("sub/b.txt"), dir.path()});
    ASSERT_EQ(get.exit_code, 0) << get.err;
    EXPECT_EQ(ReadFile(dir / "a.txt"), "contents of a.txt");
    EXPECT_EQ(ReadFile(dir / "b.txt"), "contents of sub/b.txt");
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(CountPrefix(server.Commands(), "USER "), 1);
    for (const char* line : {"qnftp: got a.txt: 17 bytes in ", "qnftp: got b.txt: 21 bytes in ",
                             "qnftp: 2 files, 38 bytes (38 B) in "})
        EXPECT_TRUE(HasLineStarting(get.err, line)) << line << get.err;

    WriteFile(dir / "one.txt", "1");
    WriteFile(dir / "two.txt", "22");
    QnftpRun put = Run({"put", dir / "one.txt", dir / "two.txt", Url("inbox/")});
    ASSERT_EQ(put.exit_code, 0) << put.err;
    ASSERT_TRUE(server.WaitForUploads(2));
    EXPECT_EQ(server.Uploads(), (std::vector<std::string>{"1", "22"}));
    EXPECT_TRUE(Contains(server.Commands(), "STOR inbox/one.txt"));
    EXPECT_TRUE(Contains(server.Commands(), "STOR inbox/two.txt"));
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_TRUE(HasLineStarting(put.err, "qnftp: 2 files, 3 bytes (3 B) in ")) << put.err;

    // One missing file is reported; the others still come, and the exit code tells.
    server.On("SIZE", [](FakeFtpConnection& c, const std::string& line) {
        c.Reply(line == "SIZE gone.txt" ? "550 No such file." : "213 17");
    });
    QnftpRun partly = Run({"get", Url("gone.txt"), Url("a.txt"), dir / "more"}, {});
    EXPECT_EQ(partly.exit_code, 5) << partly.err;  // no such local directory
    std::filesystem::create_directory(dir / "more");
    server.On("RETR", [](FakeFtpConnection& c, const std::string& line) {
        if (line == "RETR gone.txt") {
            c.Reply("550 No such file.");
        } else {
            ToHandler(Download{.chunks = {"contents of a.txt"}})(c, line);
        }
    });
    partly = Run({"get", Url("gone.txt"), Url("a.txt"), dir / "more"});
    EXPECT_EQ(partly.exit_code, 4) << partly.err;
    EXPECT_NE(partly.err.find("cannot get gone.txt"), std::string::npos) << partly.err;
    EXPECT_EQ(ReadFile(dir / "more/a.txt"), "contents of a.txt");
    EXPECT_TRUE(HasLineStarting(partly.err, "qnftp: 1 file, 17 bytes (17 B) in ")) << partly.err;
    EXPECT_NE(partly.err.find("/s, 1 failed\n"), std::string::npos) << partly.err;
}

// A served tree that follows CWD, as the library's directory copies change into each
// directory; a file's contents are its path.
class ServedTree {
  public:
    explicit ServedTree(FakeFtpServer& server) {
        server.On("CWD", [this](FakeFtpConnection& c, const std::string& line) {
            std::lock_guard<std::mutex> guard(lock_);
            cwd_ = Resolve(line.substr(4));
            c.Reply("250 Directory successfully changed.");
        });
        server.On("PWD", [this](FakeFtpConnection& c, const std::string&) {
            std::lock_guard<std::mutex> guard(lock_);
            c.Reply("257 \"/" + cwd_ + "\" is the current directory");
        });
        server.On("LIST", [this](FakeFtpConnection& c, const std::string& line) {
            std::string directory;
            {
                std::lock_guard<std::mutex> guard(lock_);
                directory = Resolve(line.size() > 5 ? line.substr(5) : "");
            }
            std::string listing;
            if (directory == "tree") {
                listing =
                    "-rw-r--r-- 1 a b 3 Jan 02 2023 top.txt\r\n"
                    "drwxr-xr-x 2 a b 0 Jan 02 2023 sub\r\n"
                    "lrwxrwxrwx 1 a b 7 Jan 02 2023 link -> top.txt\r\n"
                    // No target: it may lead anywhere, a directory above this one, say.
                    "lrwxrwxrwx 1 a b 7 Jan 02 2023 loop\r\n"
                    // A hostile listing: names that would climb out of the local tree.
                    "-rw-r--r-- 1 a b 3 Jan 02 2023 ..\r\n"
                    "-rw-r--r-- 1 a b 3 Jan 02 2023 ../../escaped.txt\r\n";
            } else if (directory == "tree/sub") {
                listing = "-rw-r--r-- 1 a b 4 Jan 02 2023 deep.txt\r\n";
            }
            ToHandler(Download{.chunks = {listing}, .mark = "150 Here comes the listing."})(c,
                                                                                            line);
        });
        server.On("RETR", [this](FakeFtpConnection& c, const std::string& line) {
            std::string path;
            {
                std::lock_guard<std::mutex> guard(lock_);
                path = Resolve(line.substr(5));
            }
            ToHandler(Download{.chunks = {path}})(c, line);
        });
    }

  private:
    // A path relative to the current directory, or absolute, as a path from the root.
    std::string Resolve(const std::string& path) const {
        if (!path.empty() && path[0] == '/') return path.substr(1);
        if (path.empty()) return cwd_;
        return cwd_.empty() ? path : cwd_ + "/" + path;
    }
    std::mutex lock_;
    std::string cwd_;
};

TEST_F(QnftpTransfers, RecursiveGetCopiesTheTreeAndNeverLeavesIt) {
    ServedTree tree(server);
    // The library's directory copies, and a file at a time (which a rate limit needs).
    for (std::vector<std::string> flags :
         {std::vector<std::string>{}, std::vector<std::string>{"--limit-rate", "100M"}}) {
        std::string mode = flags.empty() ? "whole directories" : "file by file";
        TempDir into;
        std::vector<std::string> args = flags;
        args.insert(args.end(), {"get", "-r", Url("tree"), into.path()});
        QnftpRun run = Run(args);
        ASSERT_EQ(run.exit_code, 0) << mode << ": " << run.err;
        EXPECT_EQ(ReadFile(into / "tree/top.txt"), "tree/top.txt") << mode;
        EXPECT_EQ(ReadFile(into / "tree/sub/deep.txt"), "tree/sub/deep.txt") << mode;
        // Links are never entered; the library's copy takes one with a known target as a
        // file, a file at a time skips them.
        EXPECT_EQ(ReadFile(into / "tree/link"), flags.empty() ? "tree/link" : "") << mode;
        EXPECT_FALSE(std::filesystem::exists(into / "tree/loop")) << mode;
        EXPECT_FALSE(std::filesystem::is_directory(into / "tree/link")) << mode;
        EXPECT_FALSE(std::filesystem::exists(into / "escaped.txt")) << mode;
        EXPECT_FALSE(std::filesystem::exists(into.path() + "/../escaped.txt")) << mode;
        EXPECT_NE(run.err.find("skipped '../../escaped.txt'"), std::string::npos) << run.err;
        // Each file is named as it ends, as a single file is, and the run adds them up.
        std::vector<std::string> ended = {"qnftp: got tree/top.txt: 12 bytes in ",
                                          "qnftp: got tree/sub/deep.txt: 17 bytes in "};
        if (flags.empty()) ended.push_back("qnftp: got tree/link: 9 bytes in ");
        ended.push_back(flags.empty() ? "qnftp: 3 files, 38 bytes (38 B) in "
                                      : "qnftp: 2 files, 29 bytes (29 B) in ");
        for (const std::string& line : ended)
            EXPECT_TRUE(HasLineStarting(run.err, line)) << mode << ": " << run.err;
    }
    EXPECT_EQ(server.Connections(), 2);

    // On a terminal the bar names the file it copies.
    TempDir into;
    QnftpRun run = Run({"get", "-r", Url("tree"), into.path()}, QnftpSetup().Terminal(100));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const char* name : {"\rtree/top.txt ", "\rtree/sub/deep.txt "})
        EXPECT_NE(run.err.find(name), std::string::npos) << name << "\n" << run.err;
    EXPECT_EQ(run.err.find("tree/ "), std::string::npos) << run.err;

    // Quiet: nothing, the total neither.
    TempDir quietly;
    QnftpRun quiet = Run({"-q", "get", "-r", Url("tree"), quietly.path()});
    ASSERT_EQ(quiet.exit_code, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

TEST_F(QnftpTransfers, ATreeOverSeveralConnectionsCountsTheFilesOfEach) {
    ServedTree tree(server);
    // The first file is slow, so that the other connection takes the second one meanwhile.
    server.On("RETR", [](FakeFtpConnection& c, const std::string& line) {
        std::string name = line.substr(5);
        if (name == "top.txt") {
            ToHandler(Download{.chunks = {"tree/", "top.txt"}, .pause = Millis(300)})(c, line);
        } else {
            ToHandler(Download{.chunks = {name == "link" ? "tree/link" : "tree/sub/" + name}})(
                c, line);
        }
    });
    TempDir into;
    QnftpRun run = Run({"--parallel", "2", "get", "-r", Url("tree"), into.path()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ReadFile(into / "tree/top.txt"), "tree/top.txt");
    EXPECT_EQ(ReadFile(into / "tree/link"), "tree/link");
    EXPECT_EQ(ReadFile(into / "tree/sub/deep.txt"), "tree/sub/deep.txt");
    EXPECT_GE(server.Connections(), 2);
    // The extra session's file shows no progress, but has its line and its place in the
    // total all the same.
    for (const char* line :
         {"qnftp: got tree/top.txt: 12 bytes", "qnftp: got tree/link: 9 bytes",
          "qnftp: got tree/sub/deep.txt: 17 bytes", "qnftp: 3 files, 38 bytes (38 B) in "})
        EXPECT_TRUE(HasLineStarting(run.err, line)) << line << "\n" << run.err;
    EXPECT_NE(run.err.find(" bytes, over another connection\n"), std::string::npos) << run.err;
}

TEST_F(QnftpTransfers, AnUploadOverSeveralConnectionsCountsTheFilesOfEach) {
    std::filesystem::create_directories(dir / "site");
    for (std::string name : {"a.txt", "b.txt", "c.txt"}) WriteFile(dir / ("site/" + name), name);
    QnftpRun run = Run({"--parallel", "2", "put", "-r", dir / "site", Url("www/")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ASSERT_TRUE(server.WaitForUploads(3));
    for (const char* line :
         {"qnftp: put www/site/a.txt: 5 bytes", "qnftp: put www/site/b.txt: 5 bytes",
          "qnftp: put www/site/c.txt: 5 bytes", "qnftp: 3 files, 15 bytes (15 B) in "})
        EXPECT_TRUE(HasLineStarting(run.err, line)) << line << "\n" << run.err;
}

// --parallel with several named files: one library call hands them out to the connections,
// each file once, each with its own line, and the total of the run.
TEST_F(QnftpTransfers, NamedFilesOverSeveralConnections) {
    server.On("RETR", [](FakeFtpConnection& c, const std::string& line) {
        c.Pause(Millis(100));  // so that the further connections take files meanwhile
        ToHandler(Download{.chunks = {"contents of " + line.substr(5)}})(c, line);
    });
    const std::vector<std::string> names = {"a.txt", "sub/b.txt", "c.txt", "d.txt", "e.txt"};
    std::vector<std::string> args = {"-v", "--parallel", "3", "get"};
    for (const auto& name : names) args.push_back(Url(name));
    args.push_back(dir.path());
    QnftpRun get = Run(args);
    ASSERT_EQ(get.exit_code, 0) << get.err;
    std::map<std::string, int> fetched;
    for (int i = 0; i < server.Connections(); ++i)
        for (const auto& line : server.Commands(i))
            if (line.rfind("RETR ", 0) == 0) ++fetched[line.substr(5)];
    EXPECT_EQ(fetched.size(), names.size());
    for (const auto& [name, times] : fetched) EXPECT_EQ(times, 1) << name;
    EXPECT_EQ(server.Connections(), 3);
    for (const auto& name : names) {
        std::string base = name.substr(name.find_last_of('/') + 1);
        EXPECT_EQ(ReadFile(dir / base), "contents of " + name);
        std::string line = "qnftp: got " + base + ": " +
                           std::to_string(std::string("contents of " + name).size()) + " bytes";
        EXPECT_TRUE(HasLineStarting(get.err, line)) << line << "\n" << get.err;
    }
    EXPECT_TRUE(HasLineStarting(get.err, "qnftp: 5 files, 89 bytes (89 B) in ")) << get.err;
    EXPECT_NE(get.err.find("the files over up to 3 connections"), std::string::npos) << get.err;
    EXPECT_NE(get.err.find("\n[2] > RETR "), std::string::npos) << get.err;

    for (std::string name : {"one.txt", "two.txt", "three.txt", "four.txt"})
        WriteFile(dir / name, name);
    server.On("STOR",
              [upload = ToHandler(Upload{})](FakeFtpConnection& c, const std::string& line) {
                  c.Pause(Millis(100));
                  upload(c, line);
              });
    int before = server.Connections();
    QnftpRun put = Run({"--parallel", "3", "put", dir / "one.txt", dir / "two.txt",
                        dir / "three.txt", dir / "four.txt", Url("inbox/")});
    ASSERT_EQ(put.exit_code, 0) << put.err;
    ASSERT_TRUE(server.WaitForUploads(4));
    std::vector<std::string> uploads = server.Uploads();
    std::sort(uploads.begin(), uploads.end());
    EXPECT_EQ(uploads, (std::vector<std::string>{"four.txt", "one.txt", "three.txt", "two.txt"}));
    EXPECT_GT(server.Connections() - before, 1);
    for (const char* line : {"qnftp: put one.txt: 7 bytes", "qnftp: put two.txt: 7 bytes",
                             "qnftp: put three.txt: 9 bytes", "qnftp: put four.txt: 8 bytes",
                             "qnftp: 4 files, 31 bytes (31 B) in "})
        EXPECT_TRUE(HasLineStarting(put.err, line)) << line << "\n" << put.err;
}

// The first refused file ends the call: no file is started after it, the exit code is the
// refusal's and the total counts the failure. One connection goes on with the next file,
// as always.
TEST_F(QnftpTransfers, ARefusedNamedFileEndsTheParallelCall) {
    server.On("RETR", [](FakeFtpConnection& c, const std::string& line) {
        if (line == "RETR b.txt") {
            c.Reply("550 No such file.");
            return;
        }
        c.Pause(Millis(50));
        ToHandler(Download{.chunks = {"contents of " + line.substr(5)}})(c, line);
    });
    struct Case {
        const char* parallel;
        bool last_fetched;
    };
    for (const Case& c : {Case{"2", false}, Case{"1", true}}) {
        SCOPED_TRACE(c.parallel);
        TempDir into;
        int before = server.Connections();
        QnftpRun get = Run({"--parallel", c.parallel, "get", Url("a.txt"), Url("b.txt"),
                            Url("c.txt"), Url("d.txt"), Url("e.txt"), Url("f.txt"), into.path()});
        EXPECT_EQ(get.exit_code, 4) << get.err;
        bool fetched = false;
        for (int i = before; i < server.Connections(); ++i)
            fetched = fetched || Contains(server.Commands(i), "RETR f.txt");
        EXPECT_EQ(fetched, c.last_fetched);
        EXPECT_EQ(std::filesystem::exists(into / "f.txt"), c.last_fetched);
        EXPECT_EQ(ReadFile(into / "a.txt"), "contents of a.txt");
        // a.txt, copied before the refusal, has its line and its place in the total.
        EXPECT_TRUE(HasLineStarting(get.err, "qnftp: got a.txt: 17 bytes")) << get.err;
        EXPECT_NE(get.err.find(", 1 failed\n"), std::string::npos) << get.err;
    }
}

// A modification time in nanoseconds since the epoch.
std::int64_t ModifiedNs(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

std::int64_t UtcNs(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
    struct tm when {};
    when.tm_year = year - 1900, when.tm_mon = month - 1, when.tm_mday = day;
    when.tm_hour = hour, when.tm_min = minute, when.tm_sec = second;
    return static_cast<std::int64_t>(timegm(&when)) * 1000000000 + std::int64_t{ms} * 1000000;
}

TEST_F(QnftpTransfers, RemoteTimeGoesToEachDownloadedFile) {
    server.On("RETR", [](FakeFtpConnection& c, const std::string& line) {
        ToHandler(Download{.chunks = {"contents of " + line.substr(5)}})(c, line);
    });
    server.On("MDTM", [](FakeFtpConnection& c, const std::string& line) {
        if (line == "MDTM a.bin") {
            c.Reply("213 20200229235917");
        } else if (line == "MDTM sub/b.bin") {
            c.Reply("213 19991231235959.250");
        } else {
            c.Reply("502 Command not implemented.");
        }
    });
    std::int64_t before = UtcNs(2026, 1, 1, 0, 0, 0);
    QnftpRun run =
        Run({"-v", "-R", "get", Url("a.bin"), Url("sub/b.bin"), Url("c.bin"), dir.path()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ModifiedNs(dir / "a.bin"), UtcNs(2020, 2, 29, 23, 59, 17));
    EXPECT_EQ(ModifiedNs(dir / "b.bin"), UtcNs(1999, 12, 31, 23, 59, 59, 250));
    // No time from the server: the file keeps the time it was written at.
    EXPECT_GT(ModifiedNs(dir / "c.bin"), before);
    EXPECT_EQ(ReadFile(dir / "c.bin"), "contents of c.bin");
    EXPECT_NE(run.err.find("> MDTM c.bin\n< 502 Command not implemented.\n"
                           "* no modification time from the server for c.bin"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(CountPrefix(server.Commands(), "MDTM "), 3);

    // Silent without -v; an already complete --resume still gets the time.
    server.On("SIZE", "213 17");
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a.bin").c_str(), nullptr, 0), 0);
    QnftpRun quiet = Run({"-R", "--resume", "get", Url("a.bin"), Url("c.bin"), dir.path()});
    EXPECT_EQ(quiet.exit_code, 0) << quiet.err;
    EXPECT_NE(quiet.err.find("a.bin is already complete"), std::string::npos) << quiet.err;
    EXPECT_EQ(quiet.err.find("modification time"), std::string::npos) << quiet.err;
    EXPECT_EQ(ModifiedNs(dir / "a.bin"), UtcNs(2020, 2, 29, 23, 59, 17));

    // Without -R nothing is asked.
    int mdtm = CountPrefix(server.Commands(), "MDTM ");
    QnftpRun plain = Run({"get", Url("a.bin"), dir / "plain.bin"});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_EQ(CountPrefix(server.Commands(), "MDTM "), mdtm);
    EXPECT_GT(ModifiedNs(dir / "plain.bin"), before);
}

TEST_F(QnftpTransfers, RemoteTimeOnATree) {
    ServedTree tree(server);
    server.On("MDTM", [](FakeFtpConnection& c, const std::string& line) {
        c.Reply(line == "MDTM tree/sub/deep.txt" ? "213 20110203040506" : "213 20220304050607");
    });
    for (std::vector<std::string> flags :
         {std::vector<std::string>{}, std::vector<std::string>{"--limit-rate", "100M"}}) {
        std::string mode = flags.empty() ? "whole directories" : "file by file";
        TempDir into;
        std::vector<std::string> args = flags;
        args.insert(args.end(), {"-R", "get", "-r", Url("tree"), into.path()});
        QnftpRun run = Run(args);
        ASSERT_EQ(run.exit_code, 0) << mode << ": " << run.err;
        EXPECT_EQ(ModifiedNs(into / "tree/top.txt"), UtcNs(2022, 3, 4, 5, 6, 7)) << mode;
        EXPECT_EQ(ModifiedNs(into / "tree/sub/deep.txt"), UtcNs(2011, 2, 3, 4, 5, 6)) << mode;
    }
}

TEST_F(QnftpTransfers, RecursivePutMakesTheDirectoriesWithCreateDirs) {
    std::filesystem::create_directories(dir / "site/css");
    WriteFile(dir / "site/index.html", "<html>");
    WriteFile(dir / "site/css/main.css", "body{}");
    // An existing directory answers MKD with 550, as most servers do; CWD finds it there.
    server.On("MKD", [](FakeFtpConnection& c, const std::string& line) {
        c.Reply(line == "MKD www" ? "550 Create directory operation failed." : "257 Created.");
    });
    struct Case {
        std::vector<std::string> flags;
        std::vector<std::string> stored;  // after the directories
    } cases[] = {
        // The library's directory copy changes into each directory.
        {{}, {"CWD www/new/site", "STOR index.html", "CWD www/new/site/css", "STOR main.css"}},
        {{"--limit-rate", "100M"},
         {"STOR www/new/site/index.html", "STOR www/new/site/css/main.css"}},
    };
    std::size_t uploaded = 0;
    for (const Case& c : cases) {
        std::vector<std::string> args = c.flags;
        args.insert(args.end(), {"put", "-r", "--create-dirs", dir / "site", Url("www/new/")});
        QnftpRun run = Run(args);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        uploaded += 2;
        ASSERT_TRUE(server.WaitForUploads(uploaded));
        std::vector<std::string> commands = server.Commands();
        std::vector<std::string> expected = {"MKD www", "CWD www", "MKD www/new",
                                             "MKD www/new/site", "MKD www/new/site/css"};
        expected.insert(expected.end(), c.stored.begin(), c.stored.end());
        for (const std::string& sent : expected) EXPECT_TRUE(Contains(commands, sent)) << sent;
        for (const char* line : {"qnftp: put www/new/site/index.html: 6 bytes in ",
                                 "qnftp: put www/new/site/css/main.css: 6 bytes in ",
                                 "qnftp: 2 files, 12 bytes (12 B) in "})
            EXPECT_TRUE(HasLineStarting(run.err, line)) << line << run.err;
    }
    std::vector<std::string> uploads = server.Uploads();
    std::sort(uploads.begin(), uploads.end());
    EXPECT_EQ(uploads, (std::vector<std::string>{"<html>", "<html>", "body{}", "body{}"}));
}

TEST_F(QnftpTransfers, PutResumeAppendsWhatTheServerLacks) {
    std::string contents = TestBytes(10000, 5);
    WriteFile(dir / "big.bin", contents);
    server.On("SIZE", "213 4000");
    QnftpRun run = Run({"-q", "--resume", "put", dir / "big.bin", Url("big.bin")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ASSERT_TRUE(server.WaitForUploads(1));
    EXPECT_EQ(server.Uploads().at(0), contents.substr(4000));
    EXPECT_TRUE(Contains(server.Commands(), "APPE big.bin"));
    EXPECT_FALSE(Contains(server.Commands(), "STOR big.bin"));

    // Nothing there yet: an ordinary upload.
    server.On("SIZE", "550 No such file.");
    run = Run({"-q", "--resume", "put", dir / "big.bin", Url("new.bin")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(Contains(server.Commands(), "STOR new.bin"));
}

TEST_F(QnftpTransfers, PutFromStandardInput) {
    std::string contents = TestBytes(50000, 6);
    QnftpRun run = Run({"put", "-", Url("piped.bin")}, QnftpSetup().Input(contents));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ASSERT_TRUE(server.WaitForUploads(1));
    EXPECT_EQ(server.Uploads().at(0), contents);
    EXPECT_TRUE(Contains(server.Commands(), "STOR piped.bin"));

    QnftpRun to_directory = Run({"put", "-", Url("dir/")});
    EXPECT_EQ(to_directory.exit_code, 1) << to_directory.err;
}

TEST_F(QnftpTransfers, RetryCuresABusyServerButNotARefusedLogin) {
    server.Greet("421 Too many users, try later.").NextConnection();
    server.On("RETR", Download{.chunks = {"x"}});
    QnftpRun retried = Run({"--retry", "2", "cat", Url("f")});
    EXPECT_EQ(retried.exit_code, 0) << retried.err;
    EXPECT_EQ(retried.out, "x");
    EXPECT_NE(retried.err.find("trying again in 1 s (retry 1 of 2)"), std::string::npos)
        << retried.err;
    EXPECT_EQ(server.Connections(), 2);

    server.On("PASS", "530 Login incorrect.");
    QnftpRun refused = Run({"--retry", "3", "cat", Url("f")});
    EXPECT_EQ(refused.exit_code, 3) << refused.err;
    EXPECT_EQ(server.Connections(), 3);  // tried once
}

TEST_F(QnftpTransfers, LimitRateHoldsTheTransferBack) {
    std::string contents = TestBytes(96 * 1024, 8);
    server.On("RETR", Download{.chunks = {contents}});
    auto start = std::chrono::steady_clock::now();
    QnftpRun run = Run({"-q", "--limit-rate", "64k", "get", Url("slow.bin"), dir.path()});
    auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "slow.bin"), contents);
    // 96 KiB at 64 KiB a second: a lower bound only, which no load can break.
    EXPECT_GE(elapsed, std::chrono::milliseconds(1400));
}

TEST_F(QnftpTransfers, NetrcGivesTheLoginAndAnOpenFileIsRefused) {
    std::string netrc = dir / ".netrc";
    WriteFile(netrc,
              "machine other.example login nobody password nothing\n"
              "machine 127.0.0.1\n  login bob\n  password \"s3cret word\"\n"
              "default login anonymous password guest@\n");
    chmod(netrc.c_str(), 0600);
    QnftpSetup home = QnftpSetup().Env("HOME", dir.path());
    QnftpRun run = RunQnftp({"-n", "quote", Url("", ""), "NOOP"}, home);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(Contains(server.Commands(), "USER bob"));
    EXPECT_TRUE(Contains(server.Commands(), "PASS s3cret word"));

    chmod(netrc.c_str(), 0644);
    QnftpRun refused = RunQnftp({"-n", "quote", Url("", ""), "NOOP"}, home);
    EXPECT_EQ(refused.exit_code, 3) << refused.err;
    EXPECT_NE(refused.err.find("is not private (mode 0644)"), std::string::npos) << refused.err;
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(QnftpTransfers, LongListingShowsLinkTargets) {
    server.On("LIST",
              Download{.chunks = {"lrwxrwxrwx 1 a b 11 Jan 15 2001 current -> release-2.1\r\n"
                                  "-rw-r--r-- 1 a b 5 Jan 02 2023 notes.txt\r\n"}});
    QnftpRun run = Run({"ls", "-l", Url("")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find(" current -> release-2.1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" notes.txt\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace qnf::test
