// The client's list of parsed listing entries.
#pragma once

#include "frame/client.h"

namespace qnf {

// Frees every entry and its node, and empties the list and its cursor.
void FreeListingEntries(FtpClient* client);

}  // namespace qnf
