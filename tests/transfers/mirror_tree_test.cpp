// When the mirror takes two times for the same: at the coarser precision of the two, on the
// server's clock (LIST times are its local time, MLSD's UTC).
#include <gtest/gtest.h>

#include "transfers/mirror_tree.h"

namespace qnf::test {
namespace {

MirrorItem At(std::int64_t modified, std::int64_t precision = 1) {
    MirrorItem item;
    item.kind = MirrorItem::kFile;
    item.modified = modified;
    item.precision = precision;
    return item;
}

TEST(MirrorTimes, TheCoarserPrecisionOnTheServersClockDecides) {
    constexpr std::int64_t kNoon = 1262347200;  // 2010-01-01 12:00:00 UTC
    struct Case {
        const char* what;
        MirrorItem local;
        MirrorItem remote;
        long offset;
        bool same;
    };
    const Case cases[] = {
        {"facts, to the second", At(kNoon), At(kNoon), 0, true},
        {"facts, one second apart", At(kNoon + 1), At(kNoon), 0, false},
        {"a LIST minute holds its seconds", At(kNoon + 59), At(kNoon, 60), 0, true},
        {"the next minute", At(kNoon + 60), At(kNoon, 60), 0, false},
        {"a LIST date holds its day", At(kNoon + 3600 * 11), At(kNoon - 3600 * 12, 86400), 0, true},
        {"the next day", At(kNoon + 3600 * 12), At(kNoon - 3600 * 12, 86400), 0, false},
        // A server two hours east lists 23:30 UTC as 01:30 of the next day.
        {"a date on a clock east of UTC", At(kNoon + 3600 * 11 + 1800),
         At(kNoon + 3600 * 12 - 7200, 86400), 120, true},
        {"the same instant, the server's day before", At(kNoon + 3600 * 11 + 1800),
         At(kNoon - 3600 * 12, 86400), 120, false},
    };
    for (const Case& c : cases) EXPECT_EQ(SameTime(c.local, c.remote, c.offset), c.same) << c.what;
}

TEST(MirrorTimes, PlainNamesOnly) {
    for (const char* bad : {"", ".", "..", "a/b", "..\\x", "/etc"}) EXPECT_FALSE(IsPlainName(bad));
    for (const char* good : {"a", ".hidden", "..x", "with blank", "\xc3\xa9"})
        EXPECT_TRUE(IsPlainName(good));
}

}  // namespace
}  // namespace qnf::test
