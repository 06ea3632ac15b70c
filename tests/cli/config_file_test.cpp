// qnftp's configuration file: its lines, its mistakes, and which settings a run gets.
#include "qnftp/config_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qnftp/failure.h"

namespace qnf::test {
namespace {

using qnftp::AsArguments;
using qnftp::ConfigFile;
using qnftp::ParseConfig;
using qnftp::SettingsFor;

std::vector<std::string> Arguments(const std::string& text, const std::string& host = "h",
                                   unsigned port = 21, const std::string& command = "get") {
    return AsArguments(SettingsFor(ParseConfig(text, "cfg"), host, port, command));
}

using Args = std::vector<std::string>;

TEST(QnftpConfigFile, LinesItTakes) {
    struct Case {
        const char* text;
        Args arguments;
    } cases[] = {
        {"", {}},
        {"# a comment\n\n   \n\t# indented comment\n", {}},
        {"tls\n", {"--tls"}},
        {"tls = yes\ninsecure=TRUE\nccc = on\nactive = 1\n",
         {"--tls", "--insecure", "--ccc", "--active"}},
        {"tls\ntls = no\n", {}},  // turned off again
        {"retry = 3\n", {"--retry=3"}},
        {"  retry\t=\t3  \r\n", {"--retry=3"}},                      // blanks and a CR around
        {"cacert = /etc/my ca.pem\n", {"--cacert=/etc/my ca.pem"}},  // blanks inside stay
        {"noproxy = a#b\n", {"--noproxy=a#b"}},                      // no comments after a value
        {"retry = 3\nretry = 5\n", {"--retry=5"}},                   // the later one
        {"verify\n", {"--verify"}},
        {"verify = strict\n", {"--verify=strict"}},
        {"ipv4\nipv6\n", {"--ipv6"}},  // one choice
        {"limit-rate = 500k\nconnect-timeout = 5\n", {"--limit-rate=500k", "--connect-timeout=5"}},
        {"proxy = socks5h://u:pw@127.0.0.2\n", {"--proxy=socks5h://u:pw@127.0.0.2"}},
        {"retry = 1\n[h]\n[other]\nretry = 9\n", {"--retry=1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Arguments(c.text), c.arguments) << c.text;
}

TEST(QnftpConfigFile, MistakesAreNamedWithTheirLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"tls\nbogus = 1\n", "cfg:2: unknown setting 'bogus'"},
        {"recursive\n", "cfg:1: unknown setting 'recursive'"},  // an action, not a default
        {"--retry = 3\n", "cfg:1: settings are named without '--': 'retry'"},
        {"retry 3\n", "cfg:1: expected NAME or NAME = VALUE, not 'retry 3'"},
        {"= 3\n", "cfg:1: expected NAME or NAME = VALUE"},
        {"# one\n\nretry =\n", "cfg:3: 'retry' needs a value: retry = VALUE"},
        {"retry\n", "cfg:1: 'retry' needs a value: retry = VALUE"},
        {"tls = maybe\n", "cfg:1: 'tls' takes yes or no, not 'maybe'"},
        {"verify = loose\n", "cfg:1: 'verify' takes yes or no or strict, not 'loose'"},
        {"password = x\n",
         "cfg:1: passwords do not go in this file: use ~/.netrc (-n) or "
         "QNFTP_PASSWORD"},
        {"PASS = x\n",
         "cfg:1: passwords do not go in this file: use ~/.netrc (-n) or "
         "QNFTP_PASSWORD"},
        {"[h\n", "cfg:1: a section is [HOST], [HOST:PORT] or [[IPV6]:PORT]"},
        {"[]\n", "cfg:1: a section is [HOST], [HOST:PORT] or [[IPV6]:PORT]"},
        {"[h:]\n", "cfg:1: a section is [HOST], [HOST:PORT] or [[IPV6]:PORT]"},
        {"[u@h]\n", "cfg:1: a section is [HOST], [HOST:PORT] or [[IPV6]:PORT]"},
        {"[[::1]x]\n", "cfg:1: a section is [HOST], [HOST:PORT] or [[IPV6]:PORT]"},
        {"[h:0]\n", "cfg:1: the port must be a number from 1 to 65535, not '0'"},
        {"[h:65536]\n", "cfg:1: the port must be a number from 1 to 65535, not '65536'"},
        {"[h:2x]\n", "cfg:1: the port must be a number from 1 to 65535, not '2x'"},
        {"[::1]\n", "cfg:1: an IPv6 address goes in brackets: [[::1]]"},
    };
    for (const Case& c : cases) {
        try {
            ParseConfig(c.text, "cfg");
            ADD_FAILURE() << "taken: " << c.text;
        } catch (const qnftp::Failure& failure) {
            EXPECT_EQ(std::string(failure.what()), c.message) << c.text;
            EXPECT_EQ(failure.code(), qnftp::kExitUsage);
        }
    }
}

TEST(QnftpConfigFile, HostSectionsOverTheStartAndAPortOverTheHost) {
    const std::string file =
        "retry = 1\n"
        "tls\n"
        "[files.example:2121]\n"
        "retry = 3\n"
        "[FILES.example]\n"
        "retry = 2\n"
        "tls = no\n"
        "timeout = 9\n"
        "[[2001:db8::7]:990]\n"
        "parallel = 4\n";
    struct Case {
        const char* host;
        unsigned port;
        Args arguments;
    } cases[] = {
        {"elsewhere", 21, {"--retry=1", "--tls"}},
        {"files.example", 21, {"--retry=2", "--timeout=9"}},
        {"Files.Example", 2121, {"--timeout=9", "--retry=3"}},
        {"2001:db8::7", 990, {"--retry=1", "--tls", "--parallel=4"}},
        {"2001:db8::7", 21, {"--retry=1", "--tls"}},
        {"", 21, {"--retry=1", "--tls"}},  // no URL: the start only
    };
    for (const Case& c : cases)
        EXPECT_EQ(Arguments(file, c.host, c.port), c.arguments) << c.host << ":" << c.port;
}

TEST(QnftpConfigFile, SettingsACommandHasNoUseForAreLeftOut) {
    const std::string file =
        "parallel = 4\nsegments = 2\nverify\nremote-time\ncreate-dirs\nalgo = md5\n"
        "time-offset = 60\nretry = 2\n";
    struct Case {
        const char* command;
        Args arguments;
    } cases[] = {
        {"ls", {"--retry=2"}},
        {"get",
         {"--parallel=4", "--segments=2", "--verify", "--remote-time", "--create-dirs",
          "--retry=2"}},
        {"put", {"--parallel=4", "--segments=2", "--verify", "--create-dirs", "--retry=2"}},
        {"hash", {"--algo=md5", "--retry=2"}},
        {"mirror",
         {"--parallel=4", "--verify", "--remote-time", "--algo=md5", "--time-offset=60",
          "--retry=2"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Arguments(file, "h", 21, c.command), c.arguments) << c.command;
}

TEST(QnftpConfigFile, PasswordInAUrl) {
    EXPECT_TRUE(qnftp::HoldsPassword("socks5://u:pw@h:1080"));
    EXPECT_TRUE(qnftp::HoldsPassword("http://u:@h"));
    EXPECT_FALSE(qnftp::HoldsPassword("socks5://u@h:1080"));
    EXPECT_FALSE(qnftp::HoldsPassword("socks5://h:1080"));
    EXPECT_FALSE(qnftp::HoldsPassword("http://h/a:b@c"));
}

}  // namespace
}  // namespace qnf::test
