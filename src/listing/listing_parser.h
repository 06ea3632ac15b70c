// Turns one line of a directory listing into a LISTENTRY, recognising the
// server's layout while the listing's directory format is automatic.
#pragma once

#include "listing/list_entry.h"
#include "listing/listing_state.h"
#include "qnfcli32.h"

namespace qnf {

struct ParsedLine {
    LISTENTRY* entry;  // one std::malloc block, freed with std::free; or null
    // With no entry: ERROR_FTP_PARSELIST for a line it cannot read,
    // ERROR_FTP_PARAMETER for a null line, ERROR_FTP_MEMORY when out of
    // memory, or ERROR_FTP_NONE when a VMS name alone on its line is kept in
    // the listing's line buffer for joining with the next piece (the line fill
    // count is set).
    DWORD error;
};

// Reads the name-only flag and the directory format of the listing, and may
// set the directory format and the line fill count. Touches nothing else.
ParsedLine ParseLine(ListingState& listing, int serverType, const char* line);

// The same for a line of a known directory format (FTP_DIRECTORY_*, not
// automatic), whatever the listing's: a facts listing's line, say, on a
// client whose LIST format stays automatic. The listing's format is neither
// read nor set.
ParsedLine ParseLineAs(ListingState& listing, int serverType, DWORD format, const char* line);

}  // namespace qnf
