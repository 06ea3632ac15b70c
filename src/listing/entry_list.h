// The client's list of parsed listing entries, and the listing part of the
// record.
#pragma once

#include "frame/client.h"

namespace qnf {

// Frees every entry and its node, and empties the list and its cursor.
void FreeListingEntries(FtpClient* client);

// The listing part's hooks (frame/release.h) are attached: its entries go
// with the record, and a rebuilt connection starts without entries or a
// half-assembled line.
void AttachListingPart(FtpClient* client);

}  // namespace qnf
