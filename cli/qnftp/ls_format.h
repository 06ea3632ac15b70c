// ls's choices of order and of how sizes and link counts are shown.
#pragma once

#include <qnfcli32.h>

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

namespace qnftp {

// "999", "1.0K", "9.9K", "10K", "1023K", "1.0M" ...: powers of 1024, rounded up as ls -h
// does, so that a size is never shown smaller than it is.
std::string HumanSize(std::uint64_t bytes);

// The link count, or "-" where the server gave none (MLSD has no such fact).
std::string LinkCountText(DWORD links);

// --sort: by name (byte order), by size (largest first) or by time (newest first), as ls
// and ls -S and ls -t order; ties go by name. kServer keeps the server's order.
void SortEntries(std::vector<FTPFILESTATUSEX>& entries, ListSort sort);

}  // namespace qnftp
