#include "listing/listing_clock.h"

#include <atomic>
#include <ctime>

#include "platform/civil_time.h"

namespace qnf {
namespace {

std::atomic<bool> clockFixed{false};
std::atomic<int> fixedYear{0};
std::atomic<int> fixedMonth{0};

YearMonth LocalYearMonth() {
    // A listing asks once per line; converting only when the second changes
    // keeps the time-zone lookup out of that path.
    thread_local std::time_t cachedSecond = -1;
    thread_local YearMonth cached{};
    std::time_t now = std::time(nullptr);
    if (now != cachedSecond) {
        std::tm local{};
        platform::LocalCivilTime(now, &local);
        cached = {local.tm_year + 1900, local.tm_mon + 1};
        cachedSecond = now;
    }
    return cached;
}

}  // namespace

YearMonth ListingNow() {
    if (clockFixed.load(std::memory_order_acquire)) {
        return {fixedYear.load(std::memory_order_relaxed),
                fixedMonth.load(std::memory_order_relaxed)};
    }
    return LocalYearMonth();
}

void SetListingClockForTesting(const SYSTEMTIME* fixedNow) {
    if (fixedNow == nullptr) {
        clockFixed.store(false, std::memory_order_release);
        return;
    }
    // Year and month are stored before the flag is released, so a reader that acquires the set
    // flag sees them too.
    fixedYear.store(fixedNow->wYear, std::memory_order_relaxed);
    fixedMonth.store(fixedNow->wMonth, std::memory_order_relaxed);
    clockFixed.store(true, std::memory_order_release);
}

}  // namespace qnf
