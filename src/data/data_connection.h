// Setting up the data connection of a transfer or listing: PASV or PORT
// (and REST for a restart) before the transfer command, accept after it.
#pragma once

#include <cstdint>

#include "qnfcli32.h"

namespace qnf {

// Returns 1 when the data socket is connected (passive) or listening
// (active) and a pending REST was accepted; 0 with the error set, the data
// socket closed.
int OpenDataConnection(HCLIENT hClient, DWORD kind);

// Active mode, after the preliminary reply: accepts the server's connection.
// 1, or 0 with the error set and no data socket left.
int AcceptDataConnection(HCLIENT hClient);

// Checks the address text of a PASV reply and gives the address to connect
// to (network byte order). 0, or -1 with ERROR_FTP_PARAMETER.
int ResolvePassiveAddress(HCLIENT hClient, const char* text, std::uint32_t* address);

// Closes the client's data socket, if any, and marks it absent.
void CloseDataSocket(HCLIENT hClient);

// Closes a data connection that was set up but refused by the transfer
// command, and ends its transfer time there.
void AbandonDataConnection(HCLIENT hClient);

// Starts a transfer of `kind` (FTP_FILE_*): the data connection (PASV or
// PORT, and REST for a pending restart), `command` with `argument`, and
// after its preliminary reply the accept (active mode) and the data
// channel's protection. Returns the preliminary reply's code (125 or 150)
// with the data connection open; any other reply's code with no data
// connection left; or FTP_ERROR with the error set.
int StartTransfer(HCLIENT hClient, DWORD kind, const char* command, const char* argument);

}  // namespace qnf
