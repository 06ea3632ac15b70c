// Dates in listing lines: month names, the weekday, and the year of a line
// that gives only a time of day.
#pragma once

#include <cstdint>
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

// A year of four digits, or of two read against a pivot: two digits below
// `pivot` (0 to 99) belong to the 2000s, the others to the 1900s. False for
// any other length.
bool ReadYear(const char* text, int pivot, std::int64_t* year);

// A "hh:mm" token sets the time and takes the year from the clock; anything
// else is the year, at 00:00. The month must already be set.
void ReadTimeOrYear(const char* token, SYSTEMTIME& date);

// A time as the facts and MDTM replies give it, "YYYYMMDDHHMMSS" with an
// optional fraction of a second, in UTC. False, with the date untouched, for
// anything else.
bool ReadFactTime(const char* text, SYSTEMTIME* date);

}  // namespace qnf
