// -R: a downloaded file keeps the server's modification time.
#pragma once

#include <string>

#include "session.h"

namespace qnftp {

// Asks the server for the remote file's modification time (MDTM, UTC) and gives it to the
// local file. A server that has no time for it leaves the local time as it is (-v says so);
// a local file whose time cannot be set is a warning, not a failed download.
void KeepRemoteTime(const Session& session, const std::string& remote, const std::string& local);

}  // namespace qnftp
