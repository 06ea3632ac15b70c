// Stand-ins for the frame functions the listing code calls, so that the fuzz
// target builds from the listing sources alone.
#include <cstring>

#include "frame/errors.h"
#include "frame/handles.h"
#include "platform/kernel.h"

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

namespace platform {
void SecureZeroMemory(void* data, std::size_t size) {
    std::memset(data, 0, size);
}
}  // namespace platform
