// The per-thread last error, and the one-line way to fail with it.
#pragma once

#include "qnfcli32.h"

namespace qnf {

void SetLastError(DWORD error);
DWORD GetLastError();

// Sets the calling thread's last error and yields the failure value of an
// internal operation, so a failing step reads `return Fail(ERROR_FTP_...);`.
inline int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// The same for operations whose failure value is FTP_ERROR (-1).
inline int FailWithError(DWORD error) {
    SetLastError(error);
    return FTP_ERROR;
}

}  // namespace qnf
