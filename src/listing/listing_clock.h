// "Now" for listing lines that give a time of day instead of a year.
#pragma once

#include "qnfcli32.h"

namespace qnf {

struct YearMonth {
    int year;
    int month;  // 1 to 12
};

// The local year and month, or the fixed ones a test has set.
YearMonth ListingNow();

// Makes ListingNow report fixedNow's year and month; null returns to the real
// local clock.
void SetListingClockForTesting(const SYSTEMTIME* fixedNow);

}  // namespace qnf
