// The listing part of a client record: the listing settings, the line being
// assembled from the data connection, and the entries of the last listing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "listing/list_entry.h"
#include "qnfcli32.h"

namespace qnf {

struct FtpClient;

constexpr std::size_t kMaskWidth = 256;   // bytes, terminator included
constexpr std::size_t kLineWidth = 1024;  // the longest listing line kept, terminator included

struct ListNode {
    LISTENTRY* entry;
    ListNode* next;
};

struct ListingState {
    DWORD directoryFormat;  // FTP_DIRECTORY_*; AUTO until a line shows the layout
    BOOL nameOnly;          // the open listing is NLST's: a name a line
    BOOL factsListing;      // the open listing is MLSD's: its lines are facts
    BOOL droppingLongLine;  // the line did not fit: skip it up to its line feed
    std::uint32_t lineFillCount;
    char line[kLineWidth];
    char fileMask[kMaskWidth];
    ListNode* entryHead;
    ListNode* entryTail;
    ListNode* entryCursor;
};

// The client's listing part, made with the defaults the first time it is
// needed; from then on it goes with the record and is cleared with a rebuilt
// connection. Null with ERROR_FTP_MEMORY when it cannot be made.
ListingState* ListingOf(FtpClient* client);

// The part as it stands, without making it: the defaults while there is none.
const ListingState& ListingView(const FtpClient* client);

}  // namespace qnf
