// The progress bar as a terminal shows it: qnftp's standard error on a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "support/fake_ftp_server.h"
#include "support/qnftp_runner.h"

namespace qnf::test {
namespace {

// The frames drawn in place: the text between carriage returns and line feeds.
std::vector<std::string> Frames(const std::string& screen) {
    std::vector<std::string> frames;
    std::string current;
    for (char c : screen) {
        if (c == '\r' || c == '\n') {
            if (!current.empty()) frames.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) frames.push_back(current);
    return frames;
}

class QnftpProgress : public ::testing::Test {
  protected:
    void SetUp() override {
        QNF_REQUIRE_QNFTP();
        // About two seconds of transfer, so that the library reports progress on the way.
        for (int i = 0; i < 6; ++i) contents += TestBytes(20000, static_cast<unsigned>(i));
        std::vector<std::string> chunks;
        for (int i = 0; i < 6; ++i) chunks.push_back(contents.substr(i * 20000, 20000));
        server.On("SIZE", "213 " + std::to_string(contents.size()));
        server.On("RETR", Download{.chunks = chunks, .pause = Millis(400)});
    }

    QnftpRun Get(std::vector<std::string> flags, bool on_terminal, unsigned short columns = 80) {
        // Small blocks: the library reports progress once a block at most.
        std::vector<std::string> args = {"--buffer", "4096"};
        args.insert(args.end(), flags.begin(), flags.end());
        args.push_back("get");
        args.push_back("ftp://alice@127.0.0.1:" + std::to_string(server.port()) +
                       "/pub/transfer.bin");
        args.push_back(dir.path());
        QnftpSetup setup = QnftpSetup().Env("QNFTP_PASSWORD", "pw");
        if (on_terminal) setup.Terminal(columns);
        return RunQnftp(args, setup);
    }

    FakeFtpServer server;
    TempDir dir;
    std::string contents;
};

TEST_F(QnftpProgress, BarIsRedrawnInPlaceWithPercentBytesRateAndTimeLeft) {
    QnftpRun run = Get({}, true);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "transfer.bin"), contents);

    std::vector<std::string> frames = Frames(run.err);
    std::regex bar(
        R"(^transfer\.bin +(\d+)% \[(=*>? *)\] +[0-9.]+ (B|KiB|MiB) +(--|[0-9.]+) (B|KiB|MiB)/s ETA +(\d+:\d\d|--:--)$)");
    std::vector<int> percents;
    for (const std::string& frame : frames) {
        EXPECT_LE(frame.size(), 79u) << "wider than the terminal: '" << frame << "'";
        std::smatch match;
        if (std::regex_match(frame, match, bar)) percents.push_back(std::stoi(match[1]));
    }
    ASSERT_GE(percents.size(), 2u) << "screen:\n" << run.err;
    EXPECT_EQ(percents.back(), 100) << run.err;
    // At least one frame on the way, and the figure never goes back.
    EXPECT_TRUE(std::any_of(percents.begin(), percents.end(), [](int p) {
        return p > 0 && p < 100;
    })) << run.err;
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << run.err;
    // The full bar: all '=' at 100 %.
    std::smatch last;
    for (const std::string& frame : frames) {
        if (std::regex_match(frame, last, bar) && std::stoi(last[1]) == 100) {
            EXPECT_EQ(last[2].str().find_first_not_of('='), std::string::npos) << frame;
        }
    }
    // Redrawn in place: carriage returns between frames, the summary on a line of its own.
    EXPECT_NE(run.err.find('\r'), std::string::npos);
    EXPECT_NE(run.err.find("\nqnftp: got transfer.bin: 120000 bytes"), std::string::npos)
        << run.err;
}

TEST_F(QnftpProgress, NarrowTerminalDropsTheNameBeforeOverflowing) {
    QnftpRun run = Get({}, true, 40);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const std::string& frame : Frames(run.err)) {
        if (frame.find("ETA") == std::string::npos) continue;
        EXPECT_LE(frame.size(), 39u) << "'" << frame << "'";
        EXPECT_NE(frame.find("%"), std::string::npos) << frame;
    }
}

TEST_F(QnftpProgress, PlainLinesWhenNotATerminalAndNothingWhenQuiet) {
    QnftpRun plain = Get({}, false);
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_EQ(plain.err.find('\r'), std::string::npos);
    EXPECT_EQ(plain.err.find('['), std::string::npos) << plain.err;
    EXPECT_NE(plain.err.find("qnftp: transfer.bin: "), std::string::npos) << plain.err;
    EXPECT_NE(plain.err.find(" of 117.2 KiB"), std::string::npos) << plain.err;

    QnftpRun quiet = Get({"-q"}, true);
    ASSERT_EQ(quiet.exit_code, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

// The percentages of the frames drawn, in order; -1 for a frame without one.
std::vector<int> BarPercents(const std::string& screen) {
    std::regex bar(R"(^\S+ +(\d+%|-) .* ETA +(\d+:\d\d|--:--)$)");
    std::vector<int> percents;
    for (const std::string& frame : Frames(screen)) {
        std::smatch match;
        if (!std::regex_match(frame, match, bar)) continue;
        percents.push_back(match[1] == "-" ? -1 : std::stoi(match[1]));
    }
    return percents;
}

TEST_F(QnftpProgress, LimitRateKeepsTheLengthSoThePercentageAndTimeLeftStay) {
    // Paced, the file comes over a stream, not the library's whole-file copy.
    QnftpRun plain = Get({"--limit-rate", "64k"}, false);
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_EQ(ReadFile(dir / "transfer.bin"), contents);
    std::vector<std::string> commands = server.Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "SIZE pub/transfer.bin"), commands.end());
    std::regex line(
        R"(qnftp: transfer\.bin: \d+% [0-9.]+ KiB of 117\.2 KiB, [0-9.]+ KiB/s, \d+:\d\d left)");
    EXPECT_TRUE(std::regex_search(plain.err, line)) << plain.err;

    QnftpRun bar = Get({"--limit-rate", "64k"}, true);
    ASSERT_EQ(bar.exit_code, 0) << bar.err;
    std::vector<int> percents = BarPercents(bar.err);
    ASSERT_FALSE(percents.empty()) << bar.err;
    EXPECT_EQ(std::count(percents.begin(), percents.end(), -1), 0) << bar.err;
    EXPECT_EQ(percents.back(), 100) << bar.err;

    // A server without SIZE: the copy still works, without a percentage.
    server.On("SIZE", "502 Command not implemented.");
    QnftpRun unknown = Get({"--limit-rate", "1M"}, false);
    ASSERT_EQ(unknown.exit_code, 0) << unknown.err;
    EXPECT_EQ(ReadFile(dir / "transfer.bin"), contents);
}

TEST_F(QnftpProgress, AShortTransferEndsWithTheRateItHad) {
    // Well under a second: the library's rate, in whole seconds, is 0 here.
    std::string small = TestBytes(40000, 9);
    server.On("SIZE", "213 40000");
    server.On("RETR", Download{.chunks = {small.substr(0, 20000), small.substr(20000)},
                               .pause = Millis(150)});
    std::regex summary(
        R"(qnftp: got transfer\.bin: 40000 bytes in \d+\.\d s, [0-9.]+ (B|KiB|MiB)/s)");
    for (bool on_terminal : {false, true}) {
        QnftpRun run = Get({}, on_terminal);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(std::regex_search(run.err, summary)) << run.err;
        // A rate not known yet is no rate of 0.
        EXPECT_EQ(run.err.find(" 0 B/s"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace qnf::test
