// Default permission bits for entries from MS-DOS and Windows servers, whose
// listings carry none.
#pragma once

#include "listing/list_entry.h"
#include "qnfcli32.h"

namespace qnf {

// Read for all; write for all on directories; execute for all on programs.
// Acts only for an MS-DOS or Windows server type and an entry without bits.
void ApplyDosPermissions(int serverType, LISTENTRY& entry);

}  // namespace qnf
