// Handing a parsed entry to callers in the public FTPFILESTATUS records.
#pragma once

#include "listing/list_entry.h"
#include "qnfcli32.h"

namespace qnf {

// Clears the record and fills it from the entry; texts are cut to fit at a
// character boundary, and a link counts as a directory.
void FillFileStatus(const LISTENTRY& entry, FTPFILESTATUS* status);

// Writes the wide record from a filled ANSI one: texts converted to UTF-16,
// numbers and date copied.
void WidenFileStatus(const FTPFILESTATUS& status, FTPFILESTATUSW* wide);

}  // namespace qnf
