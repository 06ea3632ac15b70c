// The server's extensions (FEAT), learnt once per control connection and
// only when something needs them, and what the library switches on from them.
#pragma once

#include "qnfcli32.h"

namespace qnf {

// Sends FEAT on the library's own account (no events) unless this control
// connection already answered it, and keeps the list. 1 when the list is
// known (empty when FEAT was refused); 0 with the error of a failed exchange.
int EnsureFeatures(HCLIENT hClient);

// Whether the server lists the feature (asking FEAT first when needed).
bool ServerOffers(HCLIENT hClient, const char* feature);

// Machine-readable listings are to be used for a listing in `directoryFormat`:
// the MLSD format, or the automatic one with FTP_OPTION_USE_MLSD when the
// server offers MLST.
bool UseFactListings(HCLIENT hClient, DWORD directoryFormat);

// After a login, with FTP_OPTION_UTF8: OPTS UTF8 ON when FEAT lists UTF8
// (the outcome is not looked at). No events.
void StartUtf8(HCLIENT hClient);

}  // namespace qnf
