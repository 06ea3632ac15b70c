// qnftp against the scripted fake server: what users of other clients type on the first day
// (-o, wildcards, rm -r, ls -h and --sort) and the hints where they would be stuck.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/fake_ftp_server.h"
#include "support/qnftp_runner.h"
#include "support/real_servers.h"

namespace qnf::test {
namespace {

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines of `text` whose last blank-separated word is one of `names`, in order.
std::vector<std::string> NamesInOrder(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        names.push_back(line.substr(line.rfind(' ') + 1));
        start = end + 1;
    }
    return names;
}

// Columns are padded: runs of blanks as one.
std::string Squeezed(const std::string& text) {
    std::string squeezed;
    for (char ch : text)
        if (!(ch == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += ch;
    return squeezed;
}

class QnftpGaps : public ::testing::Test {
  protected:
    void SetUp() override { QNF_REQUIRE_QNFTP(); }

    std::string Url(const std::string& path) const {
        return "ftp://alice@127.0.0.1:" + std::to_string(server.port()) + "/" + path;
    }
    QnftpRun Run(std::vector<std::string> args, QnftpSetup setup = {}) {
        if (setup.env.count("QNFTP_PASSWORD") == 0) setup.env["QNFTP_PASSWORD"] = "pw";
        return RunQnftp(args, setup);
    }
    // A server with MLSD and MLST, whose listings have no link counts.
    void OfferFacts() {
        server.On("FEAT", "211-Features:\r\n MLST type*;size*;modify*;\r\n MLSD\r\n211 End");
    }

    FakeFtpServer server;
    TempDir dir;
};

// A served tree for the fake server: LIST, CWD, RETR, DELE and RMD answer by the path
// asked, as a UNIX server would (DELE refuses a directory, CWD anything else).
class FakeTree {
  public:
    explicit FakeTree(FakeFtpServer& server) {
        server.On("LIST", [this](FakeFtpConnection& connection, const std::string& line) {
            auto listing = listings_.find(Argument(line));
            ToHandler(Download{.chunks = {listing == listings_.end() ? "" : listing->second}})(
                connection, line);
        });
        server.On("CWD", [this](FakeFtpConnection& connection, const std::string& line) {
            bool directory = Argument(line) == "/" || listings_.count(Argument(line)) > 0;
            connection.Reply(directory ? "250 Directory successfully changed."
                                       : "550 Failed to change directory.");
        });
        server.On("RETR", [](FakeFtpConnection& connection, const std::string& line) {
            ToHandler(Download{.chunks = {"data of " + Argument(line)}})(connection, line);
        });
        server.On("DELE", [this](FakeFtpConnection& connection, const std::string& line) {
            connection.Reply(listings_.count(Argument(line)) > 0 ? "550 Delete operation failed."
                                                                 : "250 Delete operation "
                                                                   "successful.");
        });
        server.On("RMD", "250 Remove directory operation successful.");
    }
    // A directory and its LIST lines.
    void Directory(const std::string& path, const std::string& listing) {
        listings_[path] = listing;
    }

  private:
    static std::string Argument(const std::string& line) {
        std::size_t blank = line.find(' ');
        return blank == std::string::npos ? "" : line.substr(blank + 1);
    }
    std::map<std::string, std::string> listings_;
};

std::string Line(char kind, const std::string& name, const std::string& target = "") {
    return std::string(1, kind) + "rw-r--r--   1 alice staff 10 Jan 02  2023 " + name +
           (target.empty() ? "" : " -> " + target) + "\r\n";
}

// Every command sent with a wildcard character in it: there must be none.
std::vector<std::string> WildcardsSent(const std::vector<std::string>& commands) {
    std::vector<std::string> sent;
    for (const std::string& command : commands)
        if (command.find_first_of("*?") != std::string::npos) sent.push_back(command);
    return sent;
}

TEST_F(QnftpGaps, WildcardsAreMatchedOnTheListing) {
    FakeTree tree(server);
    tree.Directory("pub", Line('-', "a.txt") + Line('-', "b.txt") + Line('-', "c.bin") +
                              Line('-', ".hidden.txt") + Line('d', "sub.txt") +
                              Line('-', "x[1].txt"));
    tree.Directory("pub/sub.txt", Line('-', "inner.txt"));
    struct Case {
        const char* name;
        std::vector<std::string> args;  // DIR stands for the local directory
        int exit_code;
        std::vector<std::string> sent;      // in this order
        std::vector<std::string> not_sent;  // never
        const char* message;                // on standard error, "" for none
    } cases[] = {
        {"get: files, a directory named, a dotfile left",
         {"get", Url("pub/*.txt"), "DIR"},
         4,
         {"RETR pub/a.txt", "RETR pub/b.txt", "RETR pub/x[1].txt"},
         {"RETR pub/.hidden.txt", "RETR pub/c.bin", "RETR pub/sub.txt"},
         "cannot get pub/sub.txt: is a directory: use -r"},
        // A file at a time (--limit-rate): the fake tree knows no current directory.
        {"get -r takes the directory as a tree",
         {"get", "-r", "--limit-rate", "100M", Url("pub/s*"), "DIR"},
         0,
         {"RETR pub/sub.txt/inner.txt"},
         {},
         ""},
        {"get of a set and a dotfile pattern",
         {"get", Url("pub/[ab].txt"), Url("pub/.h*"), "DIR"},
         0,
         {"RETR pub/a.txt", "RETR pub/b.txt", "RETR pub/.hidden.txt"},
         {"RETR pub/x[1].txt"},
         ""},
        {"a quoted wildcard character names the file itself",
         {"get", Url("pub/x\\[1\\].txt"), "DIR"},
         0,
         {"RETR pub/x[1].txt"},
         {"LIST pub"},
         ""},
        {"nothing matches",
         {"get", Url("pub/*.none"), "DIR"},
         4,
         {"LIST pub"},
         {},
         "no name in pub matches '*.none'"},
        {"a name that exists literally is pointed to its quoted form",
         {"rm", Url("pub/x[1].txt")},
         4,
         {},
         {"DELE pub/x[1].txt"},
         "to name the file 'x[1].txt' itself, quote its wildcard characters: 'x\\[1\\].txt'"},
        {"rm of matches: a directory needs -r",
         {"rm", Url("pub/?.txt")},
         0,
         {"DELE pub/a.txt", "DELE pub/b.txt"},
         {"DELE pub/x[1].txt", "DELE pub/sub.txt"},
         ""},
        {"rm names a directory it is not told to remove",
         {"rm", Url("pub/sub*")},
         4,
         {"DELE pub/sub.txt"},
         {"RMD pub/sub.txt"},
         "(server: 550 Delete operation failed.); pub/sub.txt is a directory: use -r"},
        {"ls of matches", {"ls", Url("pub/?.t?t")}, 0, {"LIST pub"}, {}, ""},
        {"a wildcard in a directory part",
         {"get", Url("p*/a.txt"), "DIR"},
         1,
         {},
         {"LIST pub"},
         "wildcards go in the last part of the path only"},
        {"--raw shows no matches", {"ls", "--raw", Url("pub/*")}, 1, {}, {}, "takes no wildcards"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir into;
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(arg == "DIR" ? into.path() : arg);
        std::size_t before = server.Commands().size();
        QnftpRun run = Run(args);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        std::vector<std::string> all = server.Commands();
        std::vector<std::string> sent(all.begin() + static_cast<long>(before), all.end());
        EXPECT_EQ(WildcardsSent(sent), std::vector<std::string>{});
        auto at = sent.begin();
        for (const std::string& command : c.sent) {
            at = std::find(at, sent.end(), command);
            EXPECT_NE(at, sent.end()) << command << " not sent in order";
        }
        for (const std::string& command : c.not_sent) EXPECT_FALSE(Contains(sent, command));
        if (*c.message != '\0') {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        }
        if (c.args[0] == "get" && c.exit_code != 1) {
            for (const std::string& command : c.sent) {
                if (command.rfind("RETR ", 0) != 0) continue;
                std::string remote = command.substr(5);
                std::string name = remote.substr(remote.rfind('/') + 1);
                bool tree = remote.find("sub.txt/") != std::string::npos;
                EXPECT_EQ(ReadFile(into / (tree ? "sub.txt/" + name : name)), "data of " + remote);
            }
        }
        if (c.args[0] == "ls" && c.exit_code == 0) {
            EXPECT_EQ(NamesInOrder(run.out), (std::vector<std::string>{"a.txt", "b.txt"}))
                << run.out;
        }
    }
}

TEST_F(QnftpGaps, RmRecursiveRemovesTheTreeAndNeverFollowsALink) {
    FakeTree tree(server);
    tree.Directory("pub/old", Line('-', "f.txt") + Line('d', "inner") + Line('l', "up", "../..") +
                                  Line('-', "../escape"));
    tree.Directory("pub/old/inner", Line('-', "g.txt"));
    QnftpRun plain = Run({"rm", Url("pub/old")});
    EXPECT_EQ(plain.exit_code, 4);
    EXPECT_NE(plain.err.find("; pub/old is a directory: use -r (or rmdir"), std::string::npos)
        << plain.err;
    std::size_t before = server.Commands().size();
    QnftpRun run = Run({"rm", "-r", Url("pub/old")});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> all = server.Commands(), changes;
    for (std::size_t i = before; i < all.size(); ++i)
        if (all[i].rfind("DELE", 0) == 0 || all[i].rfind("RMD", 0) == 0) changes.push_back(all[i]);
    // DELE first even for a directory: a link the listing shows as one goes as the link.
    EXPECT_EQ(changes,
              (std::vector<std::string>{"DELE pub/old", "DELE pub/old/f.txt", "DELE pub/old/inner",
                                        "DELE pub/old/inner/g.txt", "RMD pub/old/inner",
                                        "DELE pub/old/up", "RMD pub/old"}));
    EXPECT_NE(run.err.find("skipped '../escape': not a plain file name"), std::string::npos)
        << run.err;
    EXPECT_FALSE(Contains(all, "LIST pub/old/up"));
}

TEST_F(QnftpGaps, LsSortsAndShowsHumanSizesAndNoInventedLinkCounts) {
    OfferFacts();
    server.On(
        "MLSD",
        Download{
            .chunks = {"type=cdir;modify=20200101000000; .\r\n"
                       "type=file;size=1536;modify=20210101102000; b.txt\r\n"
                       "type=file;size=5368709120;modify=20200229235917;UNIX.mode=0644; c.iso\r\n"
                       "type=dir;modify=20220301000000; a\r\n"
                       "type=file;size=1023;modify=20190101000000; d.txt\r\n"}});
    struct Case {
        std::vector<std::string> flags;
        std::vector<std::string> order;
        std::vector<std::string> shown;  // in the output, blanks squeezed
    } cases[] = {
        {{}, {"b.txt", "c.iso", "a", "d.txt"}, {" 1536 ", " 5368709120 "}},
        {{"--sort=name"}, {"a", "b.txt", "c.iso", "d.txt"}, {}},
        {{"--sort", "size"}, {"c.iso", "b.txt", "d.txt", "a"}, {}},
        {{"--sort=time"}, {"a", "b.txt", "c.iso", "d.txt"}, {}},
        {{"-h"}, {"b.txt", "c.iso", "a", "d.txt"}, {" 1.5K 2021", " 5.0G 2020", " 1023 2019"}},
        // MLSD gives no link count: "-", never an invented 0.
        {{"-lh", "--sort=size"},
         {"c.iso", "b.txt", "d.txt", "a"},
         {"-rw-r--r-- - - - 5.0G 2020-02-29 23:59:17 c.iso"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"ls"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        args.push_back(Url("pub"));
        std::string shown = c.flags.empty() ? "plain" : c.flags[0];
        QnftpRun run = Run(args);
        ASSERT_EQ(run.exit_code, 0) << shown << ": " << run.err;
        EXPECT_EQ(NamesInOrder(run.out), c.order) << shown << ":\n" << run.out;
        std::string squeezed = Squeezed(run.out);
        for (const std::string& text : c.shown)
            EXPECT_NE(squeezed.find(text), std::string::npos) << shown << ":\n" << run.out;
    }
    server.On("MLST", "250-Listing\r\n type=file;size=3;modify=20200229235917; f\r\n250 End");
    QnftpRun stat = Run({"stat", Url("f")});
    ASSERT_EQ(stat.exit_code, 0) << stat.err;
    EXPECT_NE(stat.out.find("links: -\n"), std::string::npos) << stat.out;
}

// A LIST-only server's line gives no time for an older file; MDTM has it to the second.
TEST_F(QnftpGaps, StatTakesTheTimeFromMdtmOnListOnlyServers) {
    server.On("STAT",
              "213-Status follows:\r\n"
              "-rw-r-----   2 alice    staff          42 Mar 04  2021 f.txt\r\n"
              "213 End of status");
    server.Once("MDTM", "213 20210304153012");
    QnftpRun run = Run({"stat", Url("f.txt")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("modified: 2021-03-04 15:30:12\n"), std::string::npos) << run.out;
    EXPECT_TRUE(Contains(server.Commands(), "MDTM f.txt"));
    // Without MDTM (502) the listing's date is all there is.
    QnftpRun without = Run({"stat", Url("f.txt")});
    ASSERT_EQ(without.exit_code, 0) << without.err;
    EXPECT_NE(without.out.find("modified: 2021-03-04 00:00\n"), std::string::npos) << without.out;
}

TEST_F(QnftpGaps, HumanSizesRoundUpAsLsDoes) {
    // The LIST sizes and what ls -h shows for them.
    server.On("LIST", Download{.chunks = {"-rw-r--r-- 1 u g 0 Jan 02 2023 zero\r\n"
                                          "-rw-r--r-- 1 u g 1024 Jan 02 2023 one-k\r\n"
                                          "-rw-r--r-- 1 u g 1025 Jan 02 2023 just-over\r\n"
                                          "-rw-r--r-- 1 u g 10240 Jan 02 2023 ten-k\r\n"
                                          "-rw-r--r-- 1 u g 10241 Jan 02 2023 over-ten-k\r\n"
                                          "-rw-r--r-- 1 u g 1048575 Jan 02 2023 under-one-m\r\n"
                                          "-rw-r--r-- 1 u g 1099511627776 Jan 02 2023 one-t\r\n"}});
    QnftpRun run = Run({"ls", "--human", Url("")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string squeezed = Squeezed(run.out);
    for (const char* line :
         {"- 0 2023-01-02 00:00 zero", "- 1.0K 2023-01-02 00:00 one-k",
          "- 1.1K 2023-01-02 00:00 just-over", "- 10K 2023-01-02 00:00 ten-k",
          "- 11K 2023-01-02 00:00 over-ten-k", "- 1.0M 2023-01-02 00:00 under-one-m",
          "- 1.0T 2023-01-02 00:00 one-t"}) {
        EXPECT_NE(squeezed.find(line), std::string::npos) << line << " in:\n" << run.out;
    }
}

TEST_F(QnftpGaps, OutputOptionAsCurlUsersTypeIt) {
    server.On("SIZE", "213 5");
    server.On("RETR", Download{.chunks = {"hello"}});
    struct Case {
        std::vector<std::string> args;  // URL appended
        std::string file;               // written, or "" for standard output
    } cases[] = {
        {{"get", "-o", dir / "one.txt"}, dir / "one.txt"},
        {{"-o" + (dir / "two.txt"), "get"}, dir / "two.txt"},
        {{"-qo", dir / "three.txt", "get"}, dir / "three.txt"},
        {{"get", "--output=" + (dir / "four.txt")}, dir / "four.txt"},
        {{"get", "-o", "-"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(Url("pub/f.txt"));
        QnftpRun run = Run(args);
        ASSERT_EQ(run.exit_code, 0) << args[0] << " " << args[1] << ": " << run.err;
        if (c.file.empty()) {
            EXPECT_EQ(run.out, "hello");
        } else {
            EXPECT_EQ(ReadFile(c.file), "hello") << c.file;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "f.txt"));
    EXPECT_TRUE(Contains(server.Commands(), "RETR pub/f.txt"));
}

// Mistakes found before any connection: status 1 and a message saying what is wrong.
TEST_F(QnftpGaps, CommandLinesThatCannotWork) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"get", "-o", "a", Url("f"), "b"}, "-o and a LOCAL operand exclude each other"},
        {{"get", "-o", "a", "-o", "b", Url("f")}, "-o is given twice"},
        {{"put", "-o", "a", "x", Url("f")}, "-o goes with get only"},
        {{"get", "-o", "-", "-r", Url("d")}, "one file to standard output"},
        {{"get", "-o", "-", Url("f"), Url("g")}, "one file to standard output"},
        {{"get", "-o"}, "-o needs a value"},
        {{"get", "-h", Url("f")}, "go with ls only; --help prints the help"},
        {{"ls", "--sort=date", Url("")}, "--sort takes name, size or time"},
        {{"rm", "-r", Url("/")}, "rm -r: refusing to remove '/'"},
        {{"rm", "-r", Url("pub/..")}, "rm -r: refusing to remove 'pub/..'"},
        {{"ls", "--raw", "-h", Url("")}, "not with -h or --sort"},
    };
    for (const Case& c : cases) {
        QnftpRun run = Run(c.args);
        EXPECT_EQ(run.exit_code, 1) << c.message << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(server.Connections(), 0);
    // -h alone is the help, as --help is; -h with ls is not.
    for (const char* flag : {"-h", "--help"}) {
        QnftpRun help = Run({flag});
        EXPECT_EQ(help.exit_code, 0) << flag;
        EXPECT_EQ(help.out.rfind("Usage: qnftp", 0), 0u) << flag << ": " << help.out;
    }
}

// Where a user is stuck, the message says what happened and what to type.
TEST_F(QnftpGaps, HintsAndPreciseTexts) {
    int closed_port = 0;
    {
        FakeFtpServer gone;  // a port that is certainly closed once it is destroyed
        closed_port = gone.port();
    }
    TempDir home, empty_home;
    WriteFile(home / ".netrc", "machine elsewhere.example login bob password secret\n");
    std::filesystem::permissions(
        home / ".netrc", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    WriteFile(dir / "ca.pem", "not used\n");
    WriteFile(dir / "up.txt", "up\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::pair<const char*, const char*>> replies;  // verb, reply
        std::string home;
        int exit_code;
        std::vector<std::string> said;
        std::vector<std::string> not_said;
    } cases[] = {
        {"refused, and nothing else",
         {"ls", "ftp://127.0.0.1:" + std::to_string(closed_port) + "/"},
         {},
         "",
         2,
         {"connection refused (nothing listens on port " + std::to_string(closed_port) + ")"},
         {"unreachable"}},
        {"--cacert without --tls, the server wanting TLS",
         {"--cacert", dir / "ca.pem", "ls", Url("")},
         {{"USER", "530 Non-anonymous sessions must use encryption."}},
         "",
         3,
         {"(server: 530 Non-anonymous sessions must use encryption.); the server wants TLS: add "
          "--tls (or use an ftps:// URL); --cacert and --cert take effect only with TLS"},
         {}},
        {"the server wanting TLS",
         {"ls", Url("")},
         {{"PASS", "550 SSL/TLS required on the control channel"}},
         "",
         3,
         {"; the server wants TLS: add --tls (or use an ftps:// URL)"},
         {"--cacert"}},
        {"a refused login says nothing of TLS",
         {"ls", Url("")},
         {{"PASS", "530 Login incorrect."}},
         "",
         3,
         {"530 Login incorrect."},
         {"TLS"}},
        {"553 is about creating the file",
         {"put", dir / "up.txt", Url("up.txt")},
         {{"STOR", "553 Could not create file."}},
         "",
         4,
         {"cannot put up.txt: the server would not create a file of this name (server: 553 "
          "Could not create file.)"},
         {"Invalid file name"}},
        {"-n without an entry for the host",
         {"-n", "quote", "ftp://127.0.0.1:" + std::to_string(server.port()) + "/", "NOOP"},
         {},
         home.path(),
         0,
         {"qnftp: warning: " + (home / ".netrc") +
          " has no entry for 127.0.0.1 (nor a default); logging in as anonymous"},
         {}},
        {"-n without a ~/.netrc",
         {"-n", "ls", Url("")},
         {},
         empty_home.path(),
         0,
         {"qnftp: warning: " + (empty_home / ".netrc") + " does not exist\n"},
         {"anonymous"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [verb, reply] : c.replies) server.Once(verb, reply);
        QnftpSetup setup;
        if (!c.home.empty()) setup.Env("HOME", c.home);
        QnftpRun run = Run(c.args, setup);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        for (const std::string& text : c.said)
            EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
        for (const std::string& text : c.not_said)
            EXPECT_EQ(run.err.find(text), std::string::npos) << run.err;
    }
}

// The library reports a failed local write without the system's reason: a full disk is
// named all the same. The disk is a small file system of a mount namespace of its own.
TEST_F(QnftpGaps, AFullDiskIsNamed) {
    std::string contents = TestBytes(300000);
    server.On("SIZE", "213 300000");
    server.On("RETR", Download{.chunks = {contents}});
    std::string mount = dir / "small";
    std::filesystem::create_directory(mount);
    // The library's download, and qnftp's own (paced) one.
    for (std::vector<std::string> flags :
         {std::vector<std::string>{}, std::vector<std::string>{"--limit-rate", "100M"}}) {
        SCOPED_TRACE(flags.empty() ? "library" : "paced");
        std::vector<std::string> args = {
            "-rm", "sh",
            "-c",  "mount -t tmpfs -o size=64k qnf-small \"$0\" || exit 99; exec \"$@\"",
            mount, QnftpBinary(),
            "-q"};
        args.insert(args.end(), flags.begin(), flags.end());
        for (const std::string& arg : {std::string("get"), Url("big.bin"), mount + "/big.bin"})
            args.push_back(arg);
        QnftpSetup setup;
        setup.program = "/usr/bin/unshare";
        QnftpRun run = Run(args, setup);
        if (run.exit_code == 99 || run.exit_code == 127 || run.exit_code == 1) {
            GTEST_SKIP() << "no mount namespace with a tmpfs here: " << run.err;
        }
        EXPECT_EQ(run.exit_code, 5) << run.err;
        EXPECT_NE(run.err.find("cannot write " + mount +
                               "/big.bin: No space left on device "
                               "(ENOSPC)"),
                  std::string::npos)
            << run.err;
    }
}

class QnftpGapsReal : public ::testing::TestWithParam<ServerKind> {
  protected:
    void SetUp() override {
        QNF_REQUIRE_QNFTP();
        QNF_START_REAL_SERVER_OR_SKIP(server, GetParam());
    }
    std::string Url(const std::string& path) const {
        return "ftp://" + server.user() + "@127.0.0.1:" + std::to_string(server.port()) + "/" +
               path;
    }
    QnftpRun Run(const std::vector<std::string>& args) {
        return RunQnftp(args, QnftpSetup().Env("QNFTP_PASSWORD", server.password()));
    }
    // Files, directories and links in the served tree, owned by the server's user.
    void Make(const std::string& path, const std::string& contents = "",
              const char* link = nullptr) {
        std::string full = server.root() + "/" + path;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        if (link != nullptr) {
            std::filesystem::create_directory_symlink(link, full);
        } else if (contents.empty()) {
            std::filesystem::create_directories(full);
        } else {
            WriteFile(full, contents);
        }
        if (struct passwd* user = getpwnam(server.user().c_str())) {
            for (std::filesystem::path at = full; at.string().size() > server.root().size();
                 at = at.parent_path()) {
                EXPECT_EQ(lchown(at.c_str(), user->pw_uid, user->pw_gid), 0) << at;
            }
        }
    }

    RealServer server;
    TempDir dir;
};

TEST_P(QnftpGapsReal, WildcardsRmRecursiveAndMissingDirectories) {
    Make("pub/a.txt", "a\n");
    Make("pub/b.txt", "b\n");
    Make("pub/c.bin", "c\n");
    std::filesystem::last_write_time(
        server.root() + "/pub/c.bin",
        std::filesystem::file_time_type::clock::from_sys(
            std::chrono::sys_days{std::chrono::year{2020} / 2 / 29} + std::chrono::hours{23} +
            std::chrono::minutes{59} + std::chrono::seconds{17}));
    Make("keep/precious.txt", "keep\n");
    Make("old/f.txt", "f\n");
    Make("old/inner/g.txt", "g\n");
    Make("old/to-keep", "", "../keep");

    // vsftpd lists a missing directory as empty: still an error.
    QnftpRun missing = Run({"ls", Url("pub/none")});
    EXPECT_EQ(missing.exit_code, 4) << missing.out << missing.err;
    EXPECT_NE(missing.err.find("cannot list pub/none"), std::string::npos) << missing.err;
    QnftpRun ls = Run({"ls", "--sort=name", Url("pub/*.txt")});
    ASSERT_EQ(ls.exit_code, 0) << ls.err;
    EXPECT_EQ(NamesInOrder(ls.out), (std::vector<std::string>{"a.txt", "b.txt"})) << ls.out;

    // vsftpd has no MLST: the time to the second comes from MDTM.
    QnftpRun stat = Run({"stat", Url("pub/c.bin")});
    ASSERT_EQ(stat.exit_code, 0) << stat.err;
    EXPECT_NE(stat.out.find("modified: 2020-02-29 23:59:17\n"), std::string::npos) << stat.out;

    QnftpRun get = Run({"get", "-q", Url("pub/*.txt"), dir.path()});
    ASSERT_EQ(get.exit_code, 0) << get.err;
    EXPECT_EQ(ReadFile(dir / "a.txt"), "a\n");
    EXPECT_EQ(ReadFile(dir / "b.txt"), "b\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "c.bin"));
    QnftpRun rm = Run({"rm", Url("pub/*.txt")});
    ASSERT_EQ(rm.exit_code, 0) << rm.err;
    EXPECT_FALSE(std::filesystem::exists(server.root() + "/pub/a.txt"));
    EXPECT_TRUE(std::filesystem::exists(server.root() + "/pub/c.bin"));

    QnftpRun refused = Run({"rm", Url("old")});
    EXPECT_EQ(refused.exit_code, 4);
    EXPECT_NE(refused.err.find("old is a directory: use -r"), std::string::npos) << refused.err;
    QnftpRun tree = Run({"rm", "-r", Url("old")});
    EXPECT_EQ(tree.exit_code, 0) << tree.err;
    EXPECT_FALSE(std::filesystem::exists(server.root() + "/old"));
    // The link went, never what it led to.
    EXPECT_EQ(ReadFile(server.root() + "/keep/precious.txt"), "keep\n");
}

INSTANTIATE_TEST_SUITE_P(Servers, QnftpGapsReal,
                         ::testing::Values(ServerKind::kVsftpd, ServerKind::kPureFtpd,
                                           ServerKind::kProftpd),
                         [](const ::testing::TestParamInfo<ServerKind>& info) {
                             return std::string(ServerName(info.param));
                         });

// Each server's own words for "TLS first" lead to the same hint.
class QnftpGapsRealTls : public ::testing::TestWithParam<ServerKind> {
  protected:
    void SetUp() override {
        QNF_REQUIRE_QNFTP();
        QNF_START_REAL_SERVER_OR_SKIP(server, GetParam(), Tls::kExplicit);
    }
    RealServer server;
};

TEST_P(QnftpGapsRealTls, CacertWithoutTlsAgainstAServerThatDemandsIt) {
    std::string url =
        "ftp://" + server.user() + "@127.0.0.1:" + std::to_string(server.port()) + "/";
    QnftpSetup setup = QnftpSetup().Env("QNFTP_PASSWORD", server.password());
    // With --retry too: a refusal for want of TLS is the login's, tried once.
    QnftpRun run = RunQnftp({"--retry", "2", "--cacert", server.ca_file(), "ls", url}, setup);
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.err.find("trying again"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("; the server wants TLS: add --tls (or use an ftps:// URL); --cacert "
                           "and --cert take effect only with TLS"),
              std::string::npos)
        << run.err;
    QnftpRun with_tls = RunQnftp({"--tls", "--cacert", server.ca_file(), "ls", url}, setup);
    EXPECT_EQ(with_tls.exit_code, 0) << with_tls.err;
}

INSTANTIATE_TEST_SUITE_P(Servers, QnftpGapsRealTls,
                         ::testing::Values(ServerKind::kVsftpd, ServerKind::kPureFtpd,
                                           ServerKind::kProftpd),
                         [](const ::testing::TestParamInfo<ServerKind>& info) {
                             return std::string(ServerName(info.param));
                         });

}  // namespace
}  // namespace qnf::test
