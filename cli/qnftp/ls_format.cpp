#include "ls_format.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace qnftp {

std::string HumanSize(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes);
    static constexpr char kUnits[] = "KMGTPE";
    // Tenths of the unit, rounded up; one decimal below 10 units, whole units above.
    std::size_t unit = 0;
    std::uint64_t scale = 1024;
    for (;;) {
        std::uint64_t tenths = (bytes / scale) * 10 + ((bytes % scale) * 10 + scale - 1) / scale;
        std::uint64_t whole = (tenths + 9) / 10;
        if (tenths < 100) {
            return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + kUnits[unit];
        }
        if (whole < 1024 || unit + 1 == std::strlen(kUnits)) {
            return std::to_string(whole) + kUnits[unit];
        }
        ++unit;
        scale *= 1024;
    }
}

std::string LinkCountText(DWORD links) {
    return links == 0 ? "-" : std::to_string(links);
}

void SortEntries(std::vector<FTPFILESTATUSEX>& entries, ListSort sort) {
    auto by_name = [](const FTPFILESTATUSEX& a, const FTPFILESTATUSEX& b) {
        return std::strcmp(a.szFileName, b.szFileName) < 0;
    };
    auto time_of = [](const FTPFILESTATUSEX& e) {
        const SYSTEMTIME& t = e.stFileDate;
        return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                               t.wMilliseconds);
    };
    switch (sort) {
        case ListSort::kServer:
            return;
        case ListSort::kName:
            std::stable_sort(entries.begin(), entries.end(), by_name);
            return;
        case ListSort::kSize:
            std::stable_sort(entries.begin(), entries.end(),
                             [&](const FTPFILESTATUSEX& a, const FTPFILESTATUSEX& b) {
                                 if (a.qwFileSize != b.qwFileSize)
                                     return a.qwFileSize > b.qwFileSize;
                                 return by_name(a, b);
                             });
            return;
        case ListSort::kTime:
            std::stable_sort(entries.begin(), entries.end(),
                             [&](const FTPFILESTATUSEX& a, const FTPFILESTATUSEX& b) {
                                 if (time_of(a) != time_of(b)) return time_of(a) > time_of(b);
                                 return by_name(a, b);
                             });
            return;
    }
}

}  // namespace qnftp
