// MS-DOS layout: date, time, size or <DIR>, name.
//   03-14-03  04:12PM       <DIR>          Old Reports
//   12-01-1999  12:05AM            73728 SETUP.EXE
#include <algorithm>
#include <cstring>

#include "listing/dos_permissions.h"
#include "listing/layouts.h"
#include "listing/listing_date.h"

namespace qnf {
namespace {

// month-day-year; a two-digit year is 1980 to 2079.
bool ReadDate(const char* token, SYSTEMTIME& date) {
    const char* firstDash = std::strchr(token, '-');
    const char* secondDash = firstDash ? std::strchr(firstDash + 1, '-') : nullptr;
    if (secondDash == nullptr) return false;
    std::int64_t year;
    // The year is read first, so a bad one leaves the date untouched. 03-14-03 gives month 3, day
    // 14 and year 2003.
    if (!ReadYear(secondDash + 1, 80, &year)) return false;
    date.wMonth = ToWord(ReadNumber(token));
    date.wDay = ToWord(ReadNumber(firstDash + 1));
    date.wYear = ToWord(year);
    return true;
}

// hh:mm with an optional AM or PM straight after the minutes.
bool ReadTime(const char* token, SYSTEMTIME& date) {
    const char* colon = std::strchr(token, ':');
    if (colon == nullptr) return false;
    std::int64_t hour = ReadNumber(token);
    const char* minutes = colon + 1;
    // At most two characters are minutes, and what follows is the suffix: 04:12PM splits into 12
    // and PM. The limit also keeps a shorter text from being read past its end.
    std::size_t minuteLength = std::min<std::size_t>(2, std::strlen(minutes));
    char twoDigits[3] = {};
    std::memcpy(twoDigits, minutes, minuteLength);
    const char* suffix = minutes + minuteLength;
    // 12:05AM becomes hour 0 and 04:12PM hour 16; 12 PM stays 12, and a 24-hour time without
    // suffix is unchanged.
    if (EqualsNoCase(suffix, "AM") && hour == 12) hour = 0;
    if (EqualsNoCase(suffix, "PM") && hour < 12) hour += 12;
    date.wHour = ToWord(hour);
    date.wMinute = ToWord(ReadNumber(twoDigits));
    return true;
}

}  // namespace

LineVerdict ReadMsdosFields(FieldInput& in) {
    LISTENTRY& entry = in.entry;
    char* date = in.cursor.NextToken();
    if (date == nullptr || !ReadDate(date, entry.stFileDate)) return LineVerdict::kRejected;
    char* time = in.cursor.NextToken();
    if (time == nullptr || !ReadTime(time, entry.stFileDate)) return LineVerdict::kRejected;
    // Needs year, month and day, so it follows ReadDate.
    entry.stFileDate.wDayOfWeek = static_cast<WORD>(
        DayOfWeek(entry.stFileDate.wYear, entry.stFileDate.wMonth, entry.stFileDate.wDay));

    char* sizeOrDir = in.cursor.NextToken();
    if (sizeOrDir == nullptr) return LineVerdict::kRejected;
    if (EqualsNoCase(sizeOrDir, "<DIR>")) {
        entry.bIsDirectory = 1;
    } else {
        entry.qwFileSize = ToSize(ReadNumber(sizeOrDir));
    }

    // The rest of the line is the name, so blanks inside it survive, as in Old Reports.
    char* name = in.cursor.Rest();
    if (*name == '\0') return LineVerdict::kRejected;
    entry.lpszName = name;
    // Comes last because the default bits depend on the directory flag and the name set above.
    ApplyDosPermissions(in.serverType, entry);
    return LineVerdict::kAccepted;
}

}  // namespace qnf
