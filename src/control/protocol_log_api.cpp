// FtpSetProtocolLog.
#include "control/control_state.h"
#include "control/protocol_log.h"
#include "frame/handles.h"

using namespace qnf;

extern "C" {

QNFAPI INT FtpSetProtocolLog(HCLIENT hClient, FTPPROTOCOLPROC lpfnLog, DWORD_PTR dwParam) {
    if (hClient == INVALID_CLIENT) {
        SetThreadProtocolLog(lpfnLog, dwParam);
        return 0;
    }
    ClientUse use(hClient);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    ControlState* control = ControlOf(client);
    if (control == nullptr) return FTP_ERROR;
    control->protocolLog = lpfnLog;
    control->protocolLogParam = lpfnLog != nullptr ? dwParam : 0;
    return 0;
}

}  // extern "C"
