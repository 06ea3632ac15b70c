// The end of a data stream (FtpCloseFile, FtpCloseDirectory).
#pragma once

#include <string>

#include "session.h"

namespace qnftp {

// Fails unless the server confirmed the transfer. The library answers a missing or negative
// final reply by rebuilding the control connection and returning 200: for us that is a
// transfer that did not complete.
void CheckTransferEnd(const Session& session, int result, const std::string& what);

}  // namespace qnftp
