// Turns one line of a directory listing into a LISTENTRY, recognising the
// server's layout while the client's directory format is automatic.
#pragma once

#include "frame/client.h"
#include "listing/list_entry.h"
#include "qnfcli32.h"

namespace qnf {

// A new entry (one std::malloc block, freed with std::free), or null with
// ERROR_FTP_PARSELIST for a line it cannot read, ERROR_FTP_PARAMETER for a
// null line, ERROR_FTP_MEMORY when out of memory, or the handle's error. Null
// without an error when a VMS name alone on its line is kept in the client's
// line buffer for joining with the next piece (the line fill count is set).
LISTENTRY* ParseListingLine(HCLIENT hClient, const char* line);

// The same on a client record; reads the name-only flag, the directory format
// and the server type, and may set the directory format and line fill count.
LISTENTRY* ParseListingLine(FtpClient& client, const char* line);

}  // namespace qnf
