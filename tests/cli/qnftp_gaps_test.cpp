// qnftp against the scripted fake server: what users of other clients type on the first day
// (-o, wildcards, rm -r, ls -h and --sort) and the hints where they would be stuck.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fake_ftp_server.h"
#include "support/qnftp_runner.h"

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
        std::string squeezed;
        for (char ch : run.out)
            if (!(ch == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += ch;
        for (const std::string& text : c.shown)
            EXPECT_NE(squeezed.find(text), std::string::npos) << shown << ":\n" << run.out;
    }
    server.On("MLST", "250-Listing\r\n type=file;size=3;modify=20200229235917; f\r\n250 End");
    QnftpRun stat = Run({"stat", Url("f")});
    ASSERT_EQ(stat.exit_code, 0) << stat.err;
    EXPECT_NE(stat.out.find("links: -\n"), std::string::npos) << stat.out;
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
    std::string squeezed;
    for (char ch : run.out)
        if (!(ch == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += ch;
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

}  // namespace
}  // namespace qnf::test
