// qnftp against the scripted fake server: what each command sends, prints and returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_ftp_server.h"
#include "support/qnftp_runner.h"

namespace qnf::test {
namespace {

constexpr const char* kListing =
    "-rw-r--r--   1 alice    staff        1234 Jan 02  2023 notes.txt\r\n"
    "drwxr-xr-x   3 alice    staff        4096 Feb 10  2022 sub dir\r\n";

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class QnftpFake : public ::testing::Test {
  protected:
    void SetUp() override { QNF_REQUIRE_QNFTP(); }

    std::string Url(const std::string& path, const std::string& user = "alice") const {
        std::string userinfo = user.empty() ? "" : user + "@";
        return "ftp://" + userinfo + "127.0.0.1:" + std::to_string(server.port()) + "/" + path;
    }
    QnftpRun Run(std::vector<std::string> args, QnftpSetup setup = {}) {
        if (setup.env.count("QNFTP_PASSWORD") == 0) setup.env["QNFTP_PASSWORD"] = "pw";
        return RunQnftp(args, setup);
    }

    FakeFtpServer server;
    TempDir dir;
};

TEST_F(QnftpFake, LsShowsParsedFieldsLongFieldsOrTheServersLines) {
    server.On("LIST", Download{.chunks = {kListing}});
    struct Case {
        std::vector<std::string> flags;
        std::vector<std::string> expected;  // each must be on the same line as the name
    } cases[] = {
        {{}, {"-rw-r--r-- 1234 2023-01-02 00:00 notes.txt", "drwxr-xr-x 4096 2022-02-10"}},
        {{"-l"}, {"-rw-r--r-- 1 alice staff 1234 2023-01-02 00:00 notes.txt"}},
        {{"--raw"},
         {"-rw-r--r--   1 alice    staff        1234 Jan 02  2023 notes.txt\n"
          "drwxr-xr-x   3 alice    staff        4096 Feb 10  2022 sub dir\n"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"ls"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        args.push_back(Url("pub"));
        QnftpRun run = Run(args);
        std::string shown = c.flags.empty() ? "plain" : c.flags[0];
        EXPECT_EQ(run.exit_code, 0) << shown << ": " << run.err;
        // Columns are padded: compare with runs of blanks squeezed.
        std::string squeezed;
        for (char ch : run.out) {
            if (!(ch == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += ch;
        }
        for (const std::string& text : c.expected) {
            EXPECT_NE(
                (c.flags == std::vector<std::string>{"--raw"} ? run.out : squeezed).find(text),
                std::string::npos)
                << shown << " output:\n"
                << run.out;
        }
        EXPECT_NE(run.out.find("sub dir"), std::string::npos) << shown;
    }
    EXPECT_TRUE(Contains(server.Commands(), "LIST pub"));
}

TEST_F(QnftpFake, GetWritesTheFileUnderItsOwnNameAndSendsImageType) {
    std::string contents = TestBytes(10000);
    server.On("SIZE", "213 10000");
    server.On("RETR", Download{.chunks = {contents.substr(0, 4000), contents.substr(4000)}});
    QnftpRun run = Run({"-v", "get", Url("data/blob.bin"), dir.path()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "blob.bin"), contents);
    // -v is the wire: every command the server got, in order (the password masked), each
    // followed by the reply lines it was given, FEAT among them once.
    std::vector<std::string> shown, sent = server.Commands();
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("> ", 0) == 0) shown.push_back(line.substr(2));
    for (std::string& command : sent)
        if (command.rfind("PASS ", 0) == 0) command = "PASS ****";
    EXPECT_EQ(shown, sent) << run.err;
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "FEAT"), 1) << run.err;
    EXPECT_NE(run.err.find("> SIZE data/blob.bin\n< 213 10000\n> EPSV\n< 229 "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("> RETR data/blob.bin\n< 150 Opening BINARY mode data connection.\n"
                           "< 226 Transfer complete.\n"),
              std::string::npos)
        << run.err;
    std::vector<std::string> commands = server.Commands();
    EXPECT_TRUE(Contains(commands, "TYPE I"));
    EXPECT_TRUE(Contains(commands, "EPSV"));
    EXPECT_TRUE(Contains(commands, "RETR data/blob.bin"));
    // Not a terminal: plain lines, never a redrawn bar.
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("got blob.bin: 10000 bytes"), std::string::npos) << run.err;
}

TEST_F(QnftpFake, ActiveAndAsciiOptionsReachTheServer) {
    struct Case {
        std::vector<std::string> options;
        const char* data;  // the data command sent, its argument's start
        const char* never;
    } cases[] = {
        {{"--active"}, "EPRT |1|127.0.0.1|", "PORT"},
        {{"--active", "--no-epsv"}, "PORT 127,0,0,1,", "EPRT"},
        {{"--no-epsv"}, "PASV", "EPSV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        FakeFtpServer own;
        own.On("RETR", Download{.chunks = {"line\r\n"}});
        std::vector<std::string> args = c.options;
        for (const char* a : {"--ascii", "-q", "cat"}) args.push_back(a);
        args.push_back("ftp://127.0.0.1:" + std::to_string(own.port()) + "/a.txt");
        QnftpRun run = Run(args);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out, "line\r\n");
        EXPECT_EQ(run.err, "");
        std::vector<std::string> commands = own.Commands();
        EXPECT_TRUE(Contains(commands, "TYPE A"));
        EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [&](const std::string& line) {
            return line.rfind(c.data, 0) == 0;
        }));
        EXPECT_FALSE(std::any_of(commands.begin(), commands.end(), [&](const std::string& line) {
            return line.rfind(c.never, 0) == 0;
        }));
    }
}

TEST_F(QnftpFake, PutUploadsAndKeepsTheLocalNameForADirectoryUrl) {
    std::string contents = TestBytes(7000, 2);
    WriteFile(dir / "report.txt", contents);
    QnftpRun run = Run({"put", dir / "report.txt", Url("inbox/")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ASSERT_TRUE(server.WaitForUploads(1));
    EXPECT_EQ(server.Uploads().at(0), contents);
    EXPECT_TRUE(Contains(server.Commands(), "STOR inbox/report.txt"));
}

TEST_F(QnftpFake, CatStreamsToStandardOutput) {
    std::string contents = TestBytes(100000, 3);
    server.On("RETR", Download{.chunks = {contents.substr(0, 1), contents.substr(1)}});
    QnftpRun run = Run({"cat", Url("x.bin")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, contents);
}

TEST_F(QnftpFake, FileCommandsSendOneRequestAndPrintNothing) {
    server.On("DELE", "250 Deleted.");
    server.On("MKD", "257 \"d\" created.");
    server.On("RMD", "250 Removed.");
    server.On("RNFR", "350 Ready for RNTO.");
    server.On("RNTO", "250 Renamed.");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> sent;
    } cases[] = {
        {{"rm", Url("old file.txt")}, {"DELE old file.txt"}},
        {{"mkdir", Url("new")}, {"MKD new"}},
        {{"rmdir", Url("gone")}, {"RMD gone"}},
        {{"mv", Url("a.txt"), "b dir/b.txt"}, {"RNFR a.txt", "RNTO b dir/b.txt"}},
    };
    for (const Case& c : cases) {
        QnftpRun run = Run(c.args);
        EXPECT_EQ(run.exit_code, 0) << c.args[0] << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.args[0];
        for (const std::string& line : c.sent) {
            EXPECT_TRUE(Contains(server.Commands(), line)) << c.args[0] << " did not send " << line;
        }
    }
}

TEST_F(QnftpFake, StatPrintsOneFieldALine) {
    server.On("STAT",
              "213-Status follows:\r\n"
              "-rw-r-----   2 alice    staff          42 Mar 04  2021 f.txt\r\n"
              "213 End of status");
    QnftpRun run = Run({"stat", Url("f.txt")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              "name: f.txt\ntype: file\nsize: 42\npermissions: -rw-r-----\nlinks: 2\n"
              "owner: alice\ngroup: staff\nmodified: 2021-03-04 00:00\n");
}

TEST_F(QnftpFake, QuotePrintsTheReplyAndItsCode) {
    server.On("SITE", "200-First line\r\n200 Done.");
    server.On("CWD", "250 Okay.");
    QnftpRun ok = Run({"quote", Url("some dir"), "site", "chmod", "-x", "f"});
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
    EXPECT_EQ(ok.out, "200-First line\n200 Done.\n");
    EXPECT_TRUE(Contains(server.Commands(), "CWD some dir"));
    EXPECT_TRUE(Contains(server.Commands(), "site chmod -x f"));

    server.On("SITE", "500 Unknown SITE command.");
    QnftpRun refused = Run({"quote", Url(""), "SITE", "NOPE"});
    EXPECT_EQ(refused.exit_code, 4);
    EXPECT_EQ(refused.out, "500 Unknown SITE command.\n");
}

// Each failure class has its exit code and a message naming what failed.
TEST_F(QnftpFake, FailuresExitWithTheirClass) {
    server.On("RETR", "550 No such file.");
    server.On("SIZE", "550 No such file.");
    int closed_port = 0;
    {
        FakeFtpServer gone;  // a port that is certainly closed once it is destroyed
        closed_port = gone.port();
    }
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        const char* message;
    } cases[] = {
        {"missing remote file", {"get", Url("missing.txt"), dir.path()}, 4, "550 No such file"},
        {"unwritable local path",
         {"get", Url("f.txt"), dir / "no/such/dir/f.txt"},
         5,
         "No such file or directory"},
        {"missing local file", {"put", dir / "absent.txt", Url("x")}, 5, "absent.txt"},
        {"connection refused",
         {"ls", "ftp://127.0.0.1:" + std::to_string(closed_port) + "/"},
         2,
         "cannot connect"},
        {"unknown command", {"fetch", Url("x")}, 1, "unknown command"},
        {"broken escape", {"get", Url("a%2"), dir.path()}, 1, "bad path"},
        {"no path to get", {"get", Url(""), dir.path()}, 1, "names no file"},
        {"not a URL", {"ls", "http://127.0.0.1/"}, 1, "not an ftp://"},
        {"bad port", {"ls", "ftp://127.0.0.1:99999/"}, 1, "bad port"},
        {"-l with get", {"get", "-l", Url("x")}, 1, "ls only"},
    };
    for (const Case& c : cases) {
        QnftpRun run = Run(c.args);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    }
    // Neither the refused download nor the bad local path left a file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.txt"));
    // Local checks come before the connection: only the two remote cases connected.
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(QnftpFake, WrongPasswordExitsWithTheLoginCode) {
    server.On("PASS", "530 Login incorrect.");
    QnftpRun run = Run({"ls", Url("")});
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_NE(run.err.find("530 Login incorrect"), std::string::npos) << run.err;
}

TEST_F(QnftpFake, NamedUserWithoutAnyPasswordIsToldWhereToGiveIt) {
    QnftpRun run = RunQnftp({"ls", Url("")});  // no QNFTP_PASSWORD at all, stdin a pipe
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_NE(run.err.find("-p, -n (~/.netrc) or QNFTP_PASSWORD"), std::string::npos) << run.err;
    EXPECT_FALSE(Contains(server.Commands(), "PASS"));
}

TEST_F(QnftpFake, UrlPartsArePercentDecoded) {
    server.On("RETR", Download{.chunks = {"x"}});
    QnftpRun run = RunQnftp(
        {"cat", "ftp://bob%40example.org:p%3Aw%40rd@127.0.0.1:" + std::to_string(server.port()) +
                    "/My%20Files/a%20b%25.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> commands = server.Commands();
    EXPECT_TRUE(Contains(commands, "USER bob@example.org"));
    EXPECT_TRUE(Contains(commands, "PASS p:w@rd"));
    EXPECT_TRUE(Contains(commands, "RETR My Files/a b%.txt"));
}

TEST_F(QnftpFake, PasswordSourcesAndAnonymousLogin) {
    struct Case {
        const char* name;
        std::string user;
        std::vector<std::string> flags;
        QnftpSetup setup;
        std::string expected_pass;
    } cases[] = {
        {"environment",
         "alice",
         {},
         QnftpSetup().Env("QNFTP_PASSWORD", "from-env"),
         "PASS from-env"},
        {"-p from a pipe wins",
         "alice",
         {"-p"},
         QnftpSetup().Env("QNFTP_PASSWORD", "from-env").Input("typed pw\n"),
         "PASS typed pw"},
        // The variable holds a real account's password: never sent to anonymous logins.
        {"anonymous", "", {}, QnftpSetup().Env("QNFTP_PASSWORD", "from-env"), "PASS qnftp@"},
    };
    for (const Case& c : cases) {
        FakeFtpServer own;
        std::vector<std::string> args = c.flags;
        args.push_back("quote");
        args.push_back("ftp://" + (c.user.empty() ? "" : c.user + "@") +
                       "127.0.0.1:" + std::to_string(own.port()) + "/");
        args.push_back("NOOP");
        QnftpRun run = RunQnftp(args, c.setup);
        EXPECT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
        EXPECT_TRUE(Contains(own.Commands(), c.expected_pass)) << c.name;
        EXPECT_TRUE(Contains(own.Commands(), c.user.empty() ? "USER anonymous" : "USER alice"))
            << c.name;
    }
}

TEST_F(QnftpFake, VerboseTraceShowsCommandsAndRepliesButNeverThePassword) {
    const std::string password = "Sup3r-Secret";
    server.On("RETR", Download{.chunks = {"data"}});
    struct Case {
        const char* name;
        std::string url;
        QnftpSetup setup;
    } cases[] = {
        {"environment", Url("f.txt"), QnftpSetup().Env("QNFTP_PASSWORD", password)},
        {"URL", Url("f.txt", "alice:" + password), {}},
        {"prompt", Url("f.txt"), QnftpSetup().Input(password + "\n")},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-v", "cat", c.url};
        if (c.setup.input.size() > 0) args.insert(args.begin(), "-p");
        QnftpRun run = RunQnftp(args, c.setup);
        ASSERT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.err.find(password), std::string::npos) << c.name << ":\n" << run.err;
        EXPECT_EQ(run.out.find(password), std::string::npos) << c.name;
        EXPECT_NE(run.err.find("> PASS ****\n"), std::string::npos) << c.name << ":\n" << run.err;
        EXPECT_NE(run.err.find("> USER alice\n< 331"), std::string::npos) << c.name;
        EXPECT_NE(run.err.find("< 226 Transfer complete."), std::string::npos) << c.name;
        EXPECT_TRUE(Contains(server.Commands(), "PASS " + password)) << c.name;
    }
}

TEST_F(QnftpFake, ResumeContinuesACutDownloadByteExact) {
    std::string contents = TestBytes(60000, 4);
    std::vector<std::string> chunks = {contents.substr(0, 20000), contents.substr(20000, 20000),
                                       contents.substr(40000)};
    server.On("SIZE", "213 60000");
    server.On("RETR", Download{.chunks = chunks});
    // The cut: the first chunk, a pause for the client to take it in, then a reset.
    server.Once("RETR", Download{.chunks = {chunks[0], ""},
                                 .pause = Millis(300),
                                 .end = DataEnd::kReset,
                                 .done = "426 Connection closed; transfer aborted."});
    QnftpRun cut = Run({"-q", "get", Url("big.bin"), dir.path()});
    EXPECT_NE(cut.exit_code, 0);
    std::string partial = ReadFile(dir / "big.bin");
    ASSERT_LT(partial.size(), contents.size());
    ASSERT_EQ(partial, contents.substr(0, partial.size()));

    QnftpRun resumed = Run({"--resume", "get", Url("big.bin"), dir.path()});
    ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
    EXPECT_EQ(ReadFile(dir / "big.bin"), contents);
    if (!partial.empty()) {
        EXPECT_TRUE(Contains(server.Commands(), "REST " + std::to_string(partial.size())));
    }
    // A complete file is left alone.
    QnftpRun again = Run({"--resume", "get", Url("big.bin"), dir.path()});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_NE(again.err.find("already complete"), std::string::npos) << again.err;
}

// A server with MLSD and MLST: exact 64-bit sizes and times with seconds in ls -l and stat.
TEST_F(QnftpFake, FactsGiveExactSizesAndSeconds) {
    server.On("FEAT", "211-Features:\r\n MLST type*;size*;modify*;\r\n MLSD\r\n211 End");
    server.On("MLSD", Download{.chunks = {"type=cdir;modify=20200101000000; .\r\n"
                                          "type=file;size=5368709120;modify=20200229235917;"
                                          "UNIX.mode=0644;UNIX.owner=alice; big.iso\r\n"
                                          "type=file;size=1;modify=20210101102000; even.txt\r\n"}});
    server.On("MLST",
              "250-Listing\r\n type=file;size=5368709120;modify=20200229235917; big.iso\r\n"
              "250 End");
    QnftpRun ls = Run({"ls", "-l", Url("pub")});
    ASSERT_EQ(ls.exit_code, 0) << ls.err;
    EXPECT_NE(ls.out.find("5368709120 2020-02-29 23:59:17 big.iso"), std::string::npos) << ls.out;
    // Exact times keep their seconds even when they are 0.
    EXPECT_NE(ls.out.find(" 2021-01-01 10:20:00 even.txt"), std::string::npos) << ls.out;
    EXPECT_TRUE(Contains(server.Commands(), "MLSD pub"));
    QnftpRun stat = Run({"stat", Url("big.iso")});
    ASSERT_EQ(stat.exit_code, 0) << stat.err;
    EXPECT_NE(stat.out.find("size: 5368709120\n"), std::string::npos) << stat.out;
    EXPECT_NE(stat.out.find("modified: 2020-02-29 23:59:17\n"), std::string::npos) << stat.out;
}

}  // namespace
}  // namespace qnf::test
