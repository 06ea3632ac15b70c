#include "control/protocol.h"
#include "data/data_connection.h"
#include "data/keepalive.h"
#include "event_delivery/raise_event.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/keep_last_error.h"
#include "net/channel.h"

namespace qnf {

int StartTransfer(HCLIENT hClient, DWORD kind, const char* command, const char* argument) {
    if (!OpenDataConnection(hClient, kind)) return FTP_ERROR;
    int code = SendCommand(hClient, command, argument);
    if (code == FTP_ERROR) {
        KeepLastError commandError;
        AbandonDataConnection(hClient);
        return FTP_ERROR;
    }
    if (code != 125 && code != 150) {
        AbandonDataConnection(hClient);
        return code;
    }
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    if (!client->passive && !AcceptDataConnection(hClient)) return FTP_ERROR;
    if (!ProtectDataChannel(*client)) {
        // A data connection that cannot be protected leaves the session in no
        // state to go on: the client goes with it.
        DWORD error = GetLastError();
        ReleaseClient(hClient);
        return FailFtpError(error);
    }
    client->transferOpen = 1;
    ArmKeepAlive(hClient);
    // What the data socket reported while the transfer was being started.
    ReleaseHeldNotifications(client);
    return code;
}

}  // namespace qnf
