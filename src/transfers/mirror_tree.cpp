#include "transfers/mirror_tree.h"

#include <ctime>

#include "control/features.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/keep_last_error.h"
#include "listing/listing_state.h"
#include "listing/listing_stream.h"
#include "platform/civil_time.h"
#include "platform/local_tree.h"

namespace qnf {
namespace {

constexpr std::int64_t kDay = 86400;

std::int64_t SecondsOf(const SYSTEMTIME& t) {
    std::tm fields{};
    fields.tm_year = t.wYear - 1900;
    fields.tm_mon = t.wMonth - 1;
    fields.tm_mday = t.wDay;
    fields.tm_hour = t.wHour;
    fields.tm_min = t.wMinute;
    fields.tm_sec = t.wSecond;
    return static_cast<std::int64_t>(platform::UtcMoment(&fields));
}

MirrorItem FromEntry(const LISTENTRY& entry, bool facts, long offsetMinutes, std::int64_t now) {
    MirrorItem item;
    item.name = entry.lpszName != nullptr ? entry.lpszName : "";
    item.kind = entry.bIsLink        ? MirrorItem::kLink
                : entry.bIsDirectory ? MirrorItem::kDirectory
                                     : MirrorItem::kFile;
    if (!facts && (entry.dwFilePerms & FILE_SYMBOLIC_LINK)) item.kind = MirrorItem::kLink;
    item.size = entry.qwFileSize;
    std::int64_t listed = SecondsOf(entry.stFileDate);
    if (facts) {
        item.modified = listed;  // MLSD's facts are UTC, to the second
        return item;
    }
    // A LIST line gives hours and minutes for recent files and the year for
    // older ones (00:00 then): a day is all that is known of those.
    bool dateOnly =
        entry.stFileDate.wHour == 0 && entry.stFileDate.wMinute == 0 && now - listed > 150 * kDay;
    item.precision = dateOnly ? kDay : 60;
    item.modified = listed - static_cast<std::int64_t>(offsetMinutes) * 60;
    return item;
}

// MLSD for the listing when the server has it, whatever format the caller
// chose; the caller's format comes back afterwards.
class FactsFormat {
  public:
    explicit FactsFormat(HCLIENT hClient) : hClient_(hClient) {
        bool facts = ServerOffers(hClient, "MLST");
        FtpClient* client = GetClientRecord(hClient);
        ListingState* listing = client != nullptr ? ListingOf(client) : nullptr;
        if (listing == nullptr) return;
        saved_ = listing->directoryFormat;
        listing->directoryFormat = facts ? FTP_DIRECTORY_MLSD : FTP_DIRECTORY_AUTO;
        held_ = true;
    }
    ~FactsFormat() {
        FtpClient* client = held_ ? GetClientRecord(hClient_) : nullptr;
        if (client != nullptr && client->listingPart != nullptr)
            client->listingPart->directoryFormat = saved_;
    }
    FactsFormat(const FactsFormat&) = delete;
    FactsFormat& operator=(const FactsFormat&) = delete;

  private:
    HCLIENT hClient_;
    DWORD saved_ = FTP_DIRECTORY_AUTO;
    bool held_ = false;
};

}  // namespace

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

int ListRemoteDirectory(HCLIENT hClient, const char* path, long offsetMinutes,
                        std::vector<MirrorItem>* items) {
    items->clear();
    FactsFormat format(hClient);
    if (OpenListing(hClient, path, 0) == FTP_ERROR) return 0;
    BOOL found = 0;
    while (ReadListingEntry(hClient, &found)) {
    }
    DWORD error = GetLastError();
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    const bool facts = ListingView(client).factsListing != 0;
    bool closed = CloseListing(hClient) != FTP_ERROR;
    if (error != ERROR_FTP_ENDOFLIST || !closed) {
        if (closed) SetLastError(error);
        KeepLastError keep;
        ResetListing(hClient);
        return 0;
    }
    if ((client = GetClientRecord(hClient)) == nullptr) return 0;
    std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    for (const ListNode* node = ListingView(client).entryHead; node != nullptr; node = node->next)
        items->push_back(FromEntry(*node->entry, facts, offsetMinutes, now));
    ResetListing(hClient);
    return 1;
}

bool ListLocalItems(const char* path, std::vector<MirrorItem>* items) {
    items->clear();
    std::vector<platform::LocalEntry> entries;
    if (!platform::ListLocalDirectory(path, &entries)) return false;
    for (const platform::LocalEntry& entry : entries) {
        MirrorItem item;
        item.name = entry.name;
        item.kind = entry.kind == platform::LocalKind::kFile        ? MirrorItem::kFile
                    : entry.kind == platform::LocalKind::kDirectory ? MirrorItem::kDirectory
                    : entry.kind == platform::LocalKind::kLink      ? MirrorItem::kLink
                                                                    : MirrorItem::kOther;
        item.size = entry.size;
        item.modified = entry.modified;
        items->push_back(std::move(item));
    }
    return true;
}

bool SameTime(const MirrorItem& a, const MirrorItem& b, long offsetMinutes) {
    std::int64_t precision = a.precision > b.precision ? a.precision : b.precision;
    std::int64_t shift = static_cast<std::int64_t>(offsetMinutes) * 60;
    auto floorDiv = [](std::int64_t x, std::int64_t d) {
        return x >= 0 ? x / d : -((-x + d - 1) / d);
    };
    return floorDiv(a.modified + shift, precision) == floorDiv(b.modified + shift, precision);
}

SYSTEMTIME SystemTimeOf(std::int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm fields{};
    platform::UtcCivilTime(t, &fields);
    SYSTEMTIME out{};
    out.wYear = static_cast<WORD>(fields.tm_year + 1900);
    out.wMonth = static_cast<WORD>(fields.tm_mon + 1);
    out.wDayOfWeek = static_cast<WORD>(fields.tm_wday);
    out.wDay = static_cast<WORD>(fields.tm_mday);
    out.wHour = static_cast<WORD>(fields.tm_hour);
    out.wMinute = static_cast<WORD>(fields.tm_min);
    out.wSecond = static_cast<WORD>(fields.tm_sec);
    return out;
}

}  // namespace qnf
