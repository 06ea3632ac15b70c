// Listing streams: lines from a LIST or NLST data connection, parsed into the
// client's list of entries.
#pragma once

#include "listing/list_entry.h"
#include "qnfcli32.h"

namespace qnf {

// What FtpFileList (nameOnly) and FtpOpenDirectory do: the listing's data
// connection opened and the entry list emptied. The preliminary reply's code,
// or FTP_ERROR.
int OpenListing(HCLIENT hClient, const char* path, BOOL nameOnly);

// What FtpCloseDirectory does: 0 when no listing is open, the close's result,
// or FTP_ERROR (ERROR_FTP_NOFILELIST when the open stream is a file's).
int CloseListing(HCLIENT hClient);

// Empties the entry list and the line being assembled. 1, or 0 for an
// invalid handle.
int ResetListing(HCLIENT hClient);

// Reads at most one line of the open listing and stores its entry when it
// parses. 1 while the stream is usable (*found says whether an entry was
// stored), 0 when reading failed or the listing ended (ERROR_FTP_ENDOFLIST).
int ReadListingEntry(HCLIENT hClient, BOOL* found);

// Appends an entry at the tail of the list, which then owns it. 1, or 0 with
// ERROR_FTP_PARAMETER (null entry) or ERROR_FTP_MEMORY (the entry is freed).
int AppendListingEntry(HCLIENT hClient, LISTENTRY* entry);

}  // namespace qnf
