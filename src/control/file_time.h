// Setting a remote file's modification time (FtpSetFileTime), for the rooms
// above.
#pragma once

#include "qnfcli32.h"

namespace qnf {

// What FtpSetFileTimeA does: the reply code, or FTP_ERROR with the error set.
int SetRemoteFileTime(HCLIENT hClient, const char* name, const SYSTEMTIME* time);

}  // namespace qnf
