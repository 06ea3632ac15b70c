// Handing a parsed entry to callers in the public file status records.
#pragma once

#include "listing/list_entry.h"
#include "qnfcli32.h"

namespace qnf {

// Clears the record and fills it from the entry; texts are cut to fit at a
// character boundary, and a link counts as a directory.
void FillFileStatus(const LISTENTRY& entry, FTPFILESTATUSEX* status);
void FillFileStatus(const LISTENTRY& entry, FTPFILESTATUS* status);

// The 32-bit record of a 64-bit one: a size of 4 GiB or more reads 0xFFFFFFFF.
void NarrowFileStatus(const FTPFILESTATUSEX& status, FTPFILESTATUS* narrow);

// Writes the wide record from a filled 8-bit one: texts converted to UTF-16,
// numbers and date copied.
void WidenFileStatus(const FTPFILESTATUS& status, FTPFILESTATUSW* wide);
void WidenFileStatus(const FTPFILESTATUSEX& status, FTPFILESTATUSEXW* wide);

// Calls `get` with a record of the form it fills and converts the result
// into the caller's record; a null record fails as `get` would fail it.
inline void ConvertStatus(const FTPFILESTATUSEX& from, FTPFILESTATUS* to) {
    NarrowFileStatus(from, to);
}
inline void ConvertStatus(const FTPFILESTATUSEX& from, FTPFILESTATUSEXW* to) {
    WidenFileStatus(from, to);
}
inline void ConvertStatus(const FTPFILESTATUS& from, FTPFILESTATUSW* to) {
    WidenFileStatus(from, to);
}

template <typename From, typename To>
BOOL ConvertedStatus(HCLIENT hClient, To* status, BOOL (*get)(HCLIENT, From*)) {
    if (status == nullptr) return get(hClient, nullptr);
    From filled;
    BOOL result = get(hClient, &filled);
    if (result) ConvertStatus(filled, status);
    return result;
}

}  // namespace qnf
