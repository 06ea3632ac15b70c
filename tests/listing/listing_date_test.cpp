// The weekday formula and the clock behind the year of recent entries.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>

#include "listing/client_parsing.h"
#include "listing/listing_clock.h"
#include "listing/listing_date.h"
#include "listing_fixture.h"
#include "support/portable.h"

namespace qnf::test {
namespace {

// Checks DayOfWeek against the chrono calendar, the lookup of month names, and the choice of a
// year for entries that show a time instead of one. The clock is shared by the whole process, so a
// test that fixes it must set nullptr again at its end, or later tests would run in the wrong
// year.
TEST(DayOfWeek, MatchesTheCalendarForFiveCenturies) {
    using namespace std::chrono;
    for (sys_days day = sys_days{1800y / January / 1}; day < sys_days{2300y / January / 1};
         day += days{1}) {
        year_month_day ymd{day};
        int y = static_cast<int>(ymd.year());
        unsigned m = static_cast<unsigned>(ymd.month());
        unsigned d = static_cast<unsigned>(ymd.day());
        // c_encoding counts from Sunday as 0 to Saturday as 6, so DayOfWeek must number the days
        // the same way. The ASSERT stops at the first wrong day instead of reporting up to some
        // 180,000 of them.
        ASSERT_EQ(DayOfWeek(y, static_cast<int>(m), static_cast<int>(d)),
                  static_cast<int>(weekday{day}.c_encoding()))
            << y << "-" << m << "-" << d;
    }
}

TEST(MonthFromName, WholeWordsInAnyCase) {
    EXPECT_EQ(MonthFromName("Jan"), 1);
    EXPECT_EQ(MonthFromName("dec"), 12);
    EXPECT_EQ(MonthFromName("SEP"), 9);
    // A month must be exactly three letters long; a longer or shorter word gives 0, which is no
    // month number.
    EXPECT_EQ(MonthFromName("Sept"), 0);
    EXPECT_EQ(MonthFromName("Ja"), 0);
    EXPECT_EQ(MonthFromName(""), 0);
}

// Without a test clock the year comes from the real local date: an entry of
// this month is of this year.
TEST(ListingClock, RealClockGivesThisYearForThisMonth) {
    SetListingClockForTesting(nullptr);
    std::time_t now = std::time(nullptr);
    std::tm local = LocalTime(now);
    static const char* const kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    auto listing = std::make_unique<ListingState>();
    std::string line = std::string("-rw-r--r-- 1 a b 1 ") + kNames[local.tm_mon] + " 1 12:00 x";
    EntryPtr entry(ParseListingLine(*listing, FTP_SERVER_UNKNOWN, line.c_str()));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->stFileDate.wYear, local.tm_year + 1900);
}

TEST(ListingClock, FixedClockDecidesTheYear) {
    SYSTEMTIME now{};
    now.wYear = 2010;
    now.wMonth = 1;
    SetListingClockForTesting(&now);
    EXPECT_EQ(YearOfRecentMonth(1), 2010);
    // In January 2010 February has not come yet, so a recent entry of that month dates from 2009.
    EXPECT_EQ(YearOfRecentMonth(2), 2009);
    now.wMonth = 12;
    SetListingClockForTesting(&now);
    EXPECT_EQ(YearOfRecentMonth(12), 2010);
    SetListingClockForTesting(nullptr);
}

}  // namespace
}  // namespace qnf::test
