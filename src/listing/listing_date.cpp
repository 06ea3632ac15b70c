#include "listing/listing_date.h"

#include <cstring>

#include "listing/line_text.h"
#include "listing/listing_clock.h"

namespace qnf {
namespace {

constexpr std::string_view kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

int DayOfWeek(int year, int month, int day) {
    long y = year, m = month;
    if (m < 3) {
        m += 12;
        y -= 1;
    }
    long sum = day + (13 * m + 3) / 5 + y + y / 4 - y / 100 + y / 400 + 1;
    long weekday = sum % 7;
    return static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
}

int MonthFromName(std::string_view word) {
    if (word.size() != 3) return 0;
    for (int i = 0; i < 12; ++i) {
        if (EqualsNoCase(word, kMonthNames[i])) return i + 1;
    }
    return 0;
}

int YearOfRecentMonth(int month) {
    YearMonth now = ListingNow();
    return month > now.month ? now.year - 1 : now.year;
}

bool ReadYear(const char* text, int pivot, std::int64_t* year) {
    *year = ReadNumber(text);
    switch (std::strlen(text)) {
        case 4:
            return true;
        case 2:
            *year += *year < pivot ? 2000 : 1900;
            return true;
        default:
            return false;
    }
}

void ReadTimeOrYear(const char* token, SYSTEMTIME& date) {
    const char* colon = std::strchr(token, ':');
    if (colon == nullptr) {
        date.wYear = ToWord(ReadNumber(token));
        return;
    }
    date.wHour = ToWord(ReadNumber(token));
    date.wMinute = ToWord(ReadNumber(colon + 1));
    date.wYear = ToWord(YearOfRecentMonth(date.wMonth));
}

}  // namespace qnf
