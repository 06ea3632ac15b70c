// The time-out arithmetic every wait and retry loop shares: what 0 means,
// when a limit has passed, and what is left of it, across the tick's wrap.
#include "frame/deadline.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qnf::test {
namespace {

using qnf::Deadline;
using qnf::TimeoutSeconds;
using qnf::ZeroMeans;

TEST(Deadline, ZeroStandsForTheDefaultOrForNoLimit) {
    EXPECT_EQ(TimeoutSeconds(0, ZeroMeans::kDefaultTimeout), 60u);
    EXPECT_EQ(TimeoutSeconds(0, ZeroMeans::kNoLimit), 0u);
    EXPECT_EQ(TimeoutSeconds(7, ZeroMeans::kDefaultTimeout), 7u);
    EXPECT_EQ(TimeoutSeconds(7, ZeroMeans::kNoLimit), 7u);

    EXPECT_EQ(Deadline::FromTimeout(0, ZeroMeans::kDefaultTimeout).LimitMs(), 60000u);
    EXPECT_FALSE(Deadline::FromTimeout(0, ZeroMeans::kNoLimit).Limited());
    EXPECT_EQ(Deadline::FromTimeout(3, ZeroMeans::kNoLimit).LimitMs(), 3000u);
    // A reply may take several time-outs in all.
    EXPECT_EQ(Deadline::FromTimeout(0, ZeroMeans::kDefaultTimeout, 10).LimitMs(), 600000u);
    EXPECT_FALSE(Deadline::FromTimeout(0, ZeroMeans::kNoLimit, 10).Limited());
}

TEST(Deadline, PassesAtItsLimitAndCountsStartedSeconds) {
    struct Case {
        std::uint32_t start;
        std::uint32_t now;
        bool expired;
        std::uint32_t remaining;
    };
    // A 5 s limit, also across the wrap of the millisecond tick.
    const Case cases[] = {
        {1000, 1000, false, 5},
        {1000, 1999, false, 5},
        {1000, 2000, false, 4},
        {1000, 5999, false, 1},
        {1000, 6000, true, 0},
        {1000, 9000, true, 0},
        {0xFFFFF000u, 0xFFFFF000u, false, 5},
        {0xFFFFF000u, 903, false, 1},
        {0xFFFFF000u, 904, true, 0},
    };
    for (const Case& c : cases) {
        Deadline deadline(5000, c.start);
        EXPECT_EQ(deadline.ExpiredAt(c.now), c.expired) << c.start << " " << c.now;
        EXPECT_EQ(deadline.RemainingSecondsAt(c.now), c.remaining) << c.start << " " << c.now;
    }
}

TEST(Deadline, WithoutLimitNeverPasses) {
    Deadline none(0, 1000);
    for (std::uint32_t now : {1000u, 0u, 0x7FFFFFFFu, 0xFFFFFFFFu})
        EXPECT_FALSE(none.ExpiredAt(now));
    EXPECT_FALSE(Deadline::FromTimeout(0, ZeroMeans::kNoLimit).Expired());
}

// A limit beyond the tick's range (ten time-outs of 600 s fit; a caller's
// own huge time-out may not) is not cut to a short one.
TEST(Deadline, LongLimitsDoNotWrap) {
    Deadline longest = Deadline::FromTimeout(5000000, ZeroMeans::kNoLimit);
    EXPECT_EQ(longest.LimitMs(), std::uint64_t{5000000} * 1000);
    EXPECT_FALSE(Deadline(longest.LimitMs(), 0).ExpiredAt(0xFFFFFFFFu));
}

}  // namespace
}  // namespace qnf::test
