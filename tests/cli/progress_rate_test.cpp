// qnftp's rate and time left, on made-up times.
#include "qnftp/progress_rate.h"

#include <gtest/gtest.h>

namespace qnf::test {
namespace {

using qnftp::RateMeter;
using std::chrono::milliseconds;
using std::chrono::seconds;

RateMeter::Clock::time_point At(milliseconds since) {
    return RateMeter::Clock::time_point{} + seconds(1000) + since;
}

TEST(QnftpRateMeter, ShortTransferHasItsTrueRate) {
    // Half a second for 1 MiB: the library's whole-second figure is 0 here.
    RateMeter meter(At(milliseconds(0)));
    meter.Note(At(milliseconds(200)), 400 * 1024);
    meter.Note(At(milliseconds(500)), 1024 * 1024);
    EXPECT_EQ(meter.Average(At(milliseconds(500))), 2u * 1024 * 1024);
    EXPECT_EQ(meter.Recent(At(milliseconds(500))), 2u * 1024 * 1024);
    EXPECT_DOUBLE_EQ(meter.Seconds(At(milliseconds(500))), 0.5);
}

TEST(QnftpRateMeter, NoRateBeforeThereIsAnythingToTell) {
    RateMeter meter(At(milliseconds(0)));
    EXPECT_EQ(meter.Recent(At(milliseconds(0))), 0u);
    meter.Note(At(milliseconds(20)), 65536);  // a buffer's worth at once says nothing yet
    EXPECT_EQ(meter.Recent(At(milliseconds(20))), 0u);
    EXPECT_EQ(meter.Average(At(milliseconds(0))), 0u);  // no time passed at all
    EXPECT_GT(meter.Average(At(milliseconds(20))), 0u);
}

TEST(QnftpRateMeter, RecentRateFollowsAChangeOfSpeedAndTheAverageKeepsTheWhole) {
    RateMeter meter(At(milliseconds(0)));
    std::uint64_t moved = 0;
    // Ten seconds at 100 000 B/s, then ten at 1 000 000 B/s, noted each second.
    for (int second = 1; second <= 20; ++second) {
        moved += second <= 10 ? 100000 : 1000000;
        meter.Note(At(seconds(second)), moved);
    }
    EXPECT_EQ(meter.Recent(At(seconds(20))), 1000000u);
    EXPECT_EQ(meter.Average(At(seconds(20))), 550000u);
    // A stall shows in the recent rate even before the next note.
    EXPECT_LT(meter.Recent(At(seconds(25))), 1000000u);
    EXPECT_GT(meter.Recent(At(seconds(25))), 0u);
}

TEST(QnftpRateMeter, RestartForgetsTheFileBefore) {
    RateMeter meter(At(milliseconds(0)));
    meter.Note(At(seconds(4)), 4000000);
    meter.Restart(At(seconds(4)));
    EXPECT_EQ(meter.moved(), 0u);
    meter.Note(At(seconds(5)), 10);
    EXPECT_EQ(meter.Average(At(seconds(5))), 10u);
    EXPECT_EQ(meter.Recent(At(seconds(5))), 10u);
    // A count going back or a time before the last note is no news.
    meter.Note(At(seconds(6)), 5);
    meter.Note(At(seconds(3)), 50);
    EXPECT_EQ(meter.moved(), 10u);
}

TEST(QnftpRateMeter, SecondsLeft) {
    struct Case {
        std::uint64_t done, total, rate;
        std::optional<std::uint64_t> left;
    } cases[] = {
        {0, 1000, 100, 10},
        {999, 1000, 1000, 1},  // rounded up: a byte left is not "0:00 left"
        {1000, 1000, 100, 0},
        {0, 0, 100, std::nullopt},      // length unknown
        {10, 1000, 0, std::nullopt},    // rate unknown
        {1001, 1000, 9, std::nullopt},  // more than announced came
        {0, std::uint64_t{1} << 40, 1, std::uint64_t{1} << 40},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qnftp::SecondsLeft(c.done, c.total, c.rate), c.left)
            << c.done << " of " << c.total << " at " << c.rate;
    }
}

}  // namespace
}  // namespace qnf::test
