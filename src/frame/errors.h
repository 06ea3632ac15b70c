// The per-thread last error, and the one-line way to fail with it.
#pragma once

#include "qnfcli32.h"

namespace qnf {

void SetLastError(DWORD error);
DWORD GetLastError();

// Set the calling thread's last error and yield an internal operation's
// failure value, so a failing step reads `return FailZero(ERROR_FTP_...);`.
// FailZero is for steps that return 1 or 0; FailFtpError for those that
// return a value (a count, a reply code) or FTP_ERROR (-1).
inline int FailZero(DWORD error) {
    SetLastError(error);
    return 0;
}

inline int FailFtpError(DWORD error) {
    SetLastError(error);
    return FTP_ERROR;
}

}  // namespace qnf
