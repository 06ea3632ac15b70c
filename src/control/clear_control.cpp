// CCC after the login of a client connected with FTP_OPTION_CLEAR_CONTROL.
#include "control/clear_control.h"

#include "control/protocol.h"
#include "control/secure_session.h"
#include "event_delivery/suppress_events.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "security/tls_session.h"

namespace qnf {
namespace {

// The failures of a command that mean the connection, not the server, said no.
bool ConnectionFailed(DWORD error) {
    switch (error) {
        case ERROR_FTP_READ:
        case ERROR_FTP_WRITE:
        case ERROR_FTP_TIMEOUT:
        case ERROR_FTP_CLOSED:
        case ERROR_FTP_RESYNC:
        case ERROR_FTP_HANDLE:
        case ERROR_FTP_BLOCKED:
        case ERROR_FTP_CANCELED:
            return true;
        default:
            return false;
    }
}

}  // namespace

int ClearControlAfterLogin(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    const DWORD wanted = FTP_OPTION_SECURE | FTP_OPTION_CLEAR_CONTROL;
    if ((client->options & wanted) != wanted) return 1;
    // Data connections stay protected: PROT P goes out while it still can.
    if (!RequestDataProtection(hClient)) return 0;
    int code = FTP_ERROR;
    if (!WithEventsSuppressed(hClient, [&] { code = SendCommand(hClient, "CCC", nullptr); }))
        return 0;
    // The command's events were suppressed, but another thread's last
    // FtpUninitialize may have released the client meanwhile.
    if (code == 200) return !ClientGone(*client) && ClearControlTls(*client);
    if (code == FTP_ERROR && ConnectionFailed(GetLastError())) return 0;
    // Refused: the connection stays protected, and the caller is told.
    SetLastError(ERROR_FTP_CCC_REFUSED);
    return 1;
}

}  // namespace qnf
