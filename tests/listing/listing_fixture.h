// A listing state with its defaults, a clock fixed at 14 March 2003, and a one-line
// rendering of an entry so that a table row shows every field it got wrong.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "listing/client_parsing.h"
#include "listing/list_entry.h"
#include "listing/listing_clock.h"
#include "listing/listing_state.h"

namespace qnf::test {

struct FreeEntry {
    void operator()(LISTENTRY* entry) const { std::free(entry); }
};
using EntryPtr = std::unique_ptr<LISTENTRY, FreeEntry>;

inline std::string FormatName(DWORD format) {
    switch (format) {
        case FTP_DIRECTORY_AUTO:
            return "AUTO";
        case FTP_DIRECTORY_UNIX:
            return "UNIX";
        case FTP_DIRECTORY_MSDOS:
            return "MSDOS";
        case FTP_DIRECTORY_VMS:
            return "VMS";
        case FTP_DIRECTORY_STERLING_1:
            return "STERLING1";
        case FTP_DIRECTORY_STERLING_2:
            return "STERLING2";
        default:
            return "format" + std::to_string(format);
    }
}

inline std::string Text(const char* text) {
    return text == nullptr ? "null" : "[" + std::string(text) + "]";
}

// name=[..] (target=[..]) (dir) (link) owner=[..]|null group=.. size=N links=N
// ver=N perms=0x.. date=YYYY-MM-DD HH:MM wd=N
inline std::string Describe(const LISTENTRY& e) {
    std::string out = "name=" + Text(e.lpszName);
    if (e.lpszLinkTarget != nullptr) out += " target=" + Text(e.lpszLinkTarget);
    if (e.bIsDirectory) out += " dir";
    if (e.bIsLink) out += " link";
    out += " owner=" + Text(e.lpszOwner) + " group=" + Text(e.lpszGroup);
    char numbers[160];
    const SYSTEMTIME& d = e.stFileDate;
    std::snprintf(numbers, sizeof numbers,
                  " size=%llu links=%u ver=%u perms=0x%X date=%04u-%02u-%02u %02u:%02u wd=%u",
                  static_cast<unsigned long long>(e.qwFileSize),
                  static_cast<unsigned>(e.dwFileLinks), static_cast<unsigned>(e.dwFileVersion),
                  static_cast<unsigned>(e.dwFilePerms), d.wYear, d.wMonth, d.wDay, d.wHour,
                  d.wMinute, d.wDayOfWeek);
    return out + numbers;
}

class ListingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SYSTEMTIME now{};
        now.wYear = 2003;
        now.wMonth = 3;
        now.wDay = 14;
        SetListingClockForTesting(&now);
    }
    void TearDown() override { SetListingClockForTesting(nullptr); }

    // Parses a copy of the line, then overwrites the copy, so that the entry
    // must hold its own texts.
    EntryPtr Parse(const std::string& line) {
        std::string copy = line;
        EntryPtr entry(ParseListingLine(*listing, serverType, copy.c_str()));
        copy.assign(copy.size(), 'X');
        return entry;
    }

    std::unique_ptr<ListingState> listing = std::make_unique<ListingState>();
    int serverType = FTP_SERVER_UNKNOWN;
};

}  // namespace qnf::test
