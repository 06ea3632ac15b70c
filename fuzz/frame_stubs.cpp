// Stand-ins for the frame functions the listing code calls, so that the fuzz
// target builds from the listing sources alone.
#include "frame/errors.h"
#include "frame/handles.h"

namespace qnf {

namespace {
thread_local DWORD lastError;
}

void SetLastError(DWORD error) {
    lastError = error;
}
DWORD GetLastError() {
    return lastError;
}

FtpClient* GetClientRecord(HCLIENT) {
    SetLastError(ERROR_FTP_HANDLE);
    return nullptr;
}

}  // namespace qnf
