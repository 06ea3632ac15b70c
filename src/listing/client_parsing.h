// The parser for the library's own callers: failures reported as the last
// error, and the handle-taking forms, which use the client's listing part
// and server type.
#pragma once

#include "listing/list_entry.h"
#include "listing/listing_state.h"
#include "qnfcli32.h"

namespace qnf {

// ParseLine's entry; with none, its error set unless a line was kept for
// joining (then the last error is left as it was).
LISTENTRY* ParseListingLine(ListingState& listing, int serverType, const char* line);

// The same for a line of a known format (see ParseLineAs).
LISTENTRY* ParseListingLineAs(ListingState& listing, int serverType, DWORD format,
                              const char* line);

// The same on the client's listing part; null with the handle's error for a
// bad handle.
LISTENTRY* ParseListingLine(HCLIENT hClient, const char* line);

// ApplyDosPermissions for the server type of a client handle; a bad handle or
// a null entry does nothing.
void SetDosPermissions(HCLIENT hClient, LISTENTRY* entry);

}  // namespace qnf
