// Dates in listing lines: month names, the weekday, and the year of a line
// that gives only a time of day.
#pragma once

#include <string_view>

#include "qnfcli32.h"

namespace qnf {

// 0 for Sunday to 6 for Saturday.
int DayOfWeek(int year, int month, int day);

// 1 to 12 for "Jan" to "Dec" in any case, whole word only; 0 otherwise.
int MonthFromName(std::string_view word);

// The year of an entry dated `month` with no year: this year, or last year
// when the month is still to come.
int YearOfRecentMonth(int month);

// A "hh:mm" token sets the time and takes the year from the clock; anything
// else is the year, at 00:00. The month must already be set.
void ReadTimeOrYear(const char* token, SYSTEMTIME& date);

}  // namespace qnf
