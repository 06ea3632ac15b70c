/*
 * Turns the date texts of listing lines into SYSTEMTIME fields. Layouts look up the month first,
 * then read the time or year, and compute the weekday last, because each step uses the earlier
 * results. Fact times take a separate path that checks a fixed run of digits and fills in the
 * whole date at once.
 */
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
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year. For 12 March 2002 the sum is 12 + 8 + 2002 + 500 - 20 + 5 +
    // 1 = 2508, and 2508 % 7 is 2, a Tuesday.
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
    // In March 2003 a November entry belongs to 2002 and a March entry to 2003.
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

bool ReadFactTime(const char* text, SYSTEMTIME* date) {
    int digits[14];
    for (int i = 0; i < 14; ++i) {
        // A terminator is not a digit either, so a short text ends the loop before anything beyond
        // it is read.
        if (!IsAsciiDigit(text[i])) return false;
        digits[i] = text[i] - '0';
    }
    auto number = [&](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i) value = value * 10 + digits[i];
        return value;
    };
    SYSTEMTIME t{};
    int year = number(0, 4), month = number(4, 2), day = number(6, 2);
    int hour = number(8, 2), minute = number(10, 2), second = number(12, 2);
    // Second 60 allows for a leap second.
    if (year < 1601 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 60)
        return false;
    const char* rest = text + 14;
    int milliseconds = 0;
    if (*rest == '.') {
        // The scale runs 100, 10, 1, 0, so ".5" gives 500 ms, ".1234" gives 123, and later digits
        // add nothing.
        int scale = 100;
        for (++rest; IsAsciiDigit(*rest); ++rest) {
            milliseconds += (*rest - '0') * scale;
            scale /= 10;
        }
    }
    if (*rest != '\0' && !IsSeparator(*rest)) return false;
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    t.wSecond = static_cast<WORD>(second);
    t.wMilliseconds = static_cast<WORD>(milliseconds);
    t.wDayOfWeek = static_cast<WORD>(DayOfWeek(year, month, day));
    *date = t;
    return true;
}

}  // namespace qnf
