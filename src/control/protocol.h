// The control connection as the library's own code talks to it: one command
// out and its reply in. FtpCommand and FtpGetResultCode are these for callers;
// every exchange of the library goes through here.
#pragma once

#include "qnfcli32.h"

namespace qnf {

// Sends `command`, with `argument` when it is neither null nor empty, and
// reads the reply. Returns its code; FTP_ERROR with the error set when it
// could not be sent or read, or when the reply table lists it as a failure.
// `text`, when given, is pointed at the reply's text (what
// FtpGetResultString hands out), valid until the client's next exchange.
// After the login, before the first command: the server type and the current
// directory, asked once. False when the client went away meanwhile.
bool EnsureAutomaticQueries(HCLIENT hClient);

int SendCommand(HCLIENT hClient, const char* command, const char* argument,
                const char** text = nullptr);

// Reads the pending reply, or gives the last one's code again when none is
// pending. The same results as SendCommand.
int ReadReply(HCLIENT hClient, const char** text = nullptr);

// What FtpLogin, FtpChangeDirectory, FtpGetDirectory and FtpDisconnect do, for the rebuild of
// a connection and the other rooms above.
int LogIn(HCLIENT hClient, const char* user, const char* password, const char* account);
int ChangeDirectory(HCLIENT hClient, const char* path);
int GetDirectory(HCLIENT hClient, char* buffer, int capacity);
int Disconnect(HCLIENT hClient);

}  // namespace qnf
