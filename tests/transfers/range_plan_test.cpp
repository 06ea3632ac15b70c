// How a file is cut into ranges and how they move between connections.
#include "transfers/range_plan.h"

#include <gtest/gtest.h>

#include <vector>

namespace qnf::test {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

struct CutCase {
    std::uint64_t size;
    unsigned pieces;
    std::vector<Span> done;
    std::vector<Span> expected;  // the ranges taken, in order
};

// Even cuts on 64 KiB points, never below the minimum, and only where nothing is done.
TEST(RangePlan, CutsEvenlyAroundWhatIsDone) {
    const CutCase cases[] = {
        {4 * kMiB,
         4,
         {},
         {{0, kMiB}, {kMiB, 2 * kMiB}, {2 * kMiB, 3 * kMiB}, {3 * kMiB, 4 * kMiB}}},
        {3 * kMiB + 5, 2, {}, {{0, 1572864}, {1572864, 3 * kMiB + 5}}},
        {kMiB, 8, {}, {{0, 512 * 1024}, {512 * 1024, kMiB}}},  // 512 KiB at least
        {4 * kMiB, 2, {{0, kMiB}, {3 * kMiB, 4 * kMiB}}, {{kMiB, 2 * kMiB}, {2 * kMiB, 3 * kMiB}}},
        {4 * kMiB, 4, {{0, 4 * kMiB}}, {}},
    };
    for (const auto& c : cases) {
        RangePlan plan(c.size, c.pieces, 512 * 1024, c.done);
        std::vector<Span> taken;
        // Take only whole free ranges: each is reserved to its end at once.
        while (auto claim = plan.Take()) {
            if (claim->start != 0 && !taken.empty() && claim->start < taken.back().end) break;
            taken.push_back({claim->start, claim->end});
            EXPECT_EQ(plan.Reserve(claim->id, c.size), claim->end - claim->start);
        }
        EXPECT_EQ(taken, c.expected);
    }
}

// A free connection takes the upper half of the range with most left, cut on a 64 KiB
// point above what is being read; nothing once both halves would be below the minimum.
TEST(RangePlan, SplitsTheLargestRangeLeft) {
    RangePlan plan(4 * kMiB, 2, 512 * 1024);
    auto a = plan.Take();
    auto b = plan.Take();
    ASSERT_TRUE(a && b);
    plan.Reserve(a->id, 100);
    plan.Advance(a->id, 100);
    ASSERT_EQ(plan.Reserve(b->id, kMiB), kMiB);  // b: 2 MiB .. 3 MiB being read
    auto stolen = plan.Take();
    ASSERT_TRUE(stolen);
    EXPECT_EQ(stolen->start, kMiB);  // half of a's 2 MiB, past its 100 bytes
    EXPECT_EQ(stolen->end, 2 * kMiB);
    EXPECT_EQ(plan.Reserve(a->id, 4 * kMiB), kMiB - 100);  // a now ends where the thief starts
    auto second = plan.Take();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->start, 3 * kMiB + 512 * 1024);  // b had 1 MiB left past its read
    plan.Reserve(stolen->id, kMiB);
    plan.Reserve(second->id, kMiB);
    EXPECT_FALSE(plan.Take());  // what is left is too small to cut
}

// A stream at its range's end goes on into the next free range; a range given back is
// taken again from where it stopped, until it has failed too often.
TEST(RangePlan, JoinsFreeRangesAndTakesFailedOnesBack) {
    RangePlan plan(2 * kMiB, 2, 512 * 1024);
    auto first = plan.Take();
    ASSERT_TRUE(first);
    EXPECT_EQ(plan.Reserve(first->id, 4 * kMiB), kMiB);
    plan.Advance(first->id, kMiB);
    EXPECT_EQ(plan.Reserve(first->id, 1), 0u);
    EXPECT_EQ(plan.Continue(first->id), 2 * kMiB);
    EXPECT_EQ(plan.Reserve(first->id, 4096), 4096u);
    plan.Advance(first->id, 4096);
    EXPECT_EQ(plan.DoneBytes(), kMiB + 4096);

    for (int failure = 1; failure <= RangePlan::kMaximumFailures; ++failure) {
        EXPECT_TRUE(plan.GiveBack(first->id));
        auto again = plan.Take();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->start, kMiB + 4096);
        first = again;
    }
    EXPECT_FALSE(plan.GiveBack(first->id));
    EXPECT_FALSE(plan.Complete());
    EXPECT_EQ(plan.Done(), (std::vector<Span>{{0, kMiB + 4096}}));
}

}  // namespace
}  // namespace qnf::test
