// A new control connection in place of one that was lost or out of step,
// made the way the first connect made it.
#include "control/connect_steps.h"
#include "control/control_state.h"
#include "control/protocol.h"
#include "control/secure_session.h"
#include "event_delivery/event_state.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "net/sockets.h"

namespace qnf {
namespace {

// Fails the reconnect: the client is released and its handle is invalid
// from now on.
int ReleaseWithError(HCLIENT hClient, DWORD error) {
    ReleaseClient(hClient);
    SetLastError(error);
    return -1;
}

// TLS on the new control connection, as the first connect had it.
int SecureReconnection(HCLIENT hClient, DWORD savedOptions) {
    if (!StartControlTls(hClient)) {
        if (GetClientRecord(hClient) == nullptr) return -1;
        return ReleaseWithError(hClient, GetLastError());
    }
    if (!(savedOptions & FTP_OPTION_SECURE_AUTH)) {
        DWORD error = GetLastError();
        if (ReadReply(hClient) != FTP_REPLY_READY) {
            if (GetClientRecord(hClient) == nullptr) return -1;
            return ReleaseWithError(hClient, ERROR_FTP_RESYNC);
        }
        if (error == ERROR_FTP_SECURE_CERTIFICATE) SetLastError(error);
    }
    return 0;
}

}  // namespace

int ReopenControlConnection(HCLIENT hClient, DWORD savedOptions,
                            const std::function<void()>& greeted) {
    bool secure = (savedOptions & FTP_OPTION_SECURE) != 0;
    bool implicitTls = secure && !(savedOptions & FTP_OPTION_SECURE_AUTH);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    // The greeting is read in the clear until TLS is on again.
    client->options &= ~static_cast<DWORD>(FTP_OPTION_SECURE);
    if (client->controlPart != nullptr) client->controlPart->dataProtectionDue = 0;
    bool proxied = client->proxyType != FTP_PROXY_NONE;
    auto port = static_cast<std::uint16_t>(proxied ? client->proxyPort : client->serverPort);
    SocketAddress target = proxied ? client->proxyAddress : client->serverAddress;
    target.SetPort(port);
    if (!OpenControlConnection(hClient, target)) {
        if (GetClientRecord(hClient) == nullptr) return -1;
        return ReleaseWithError(
            hClient, GetLastError() == ERROR_FTP_SOCKET ? ERROR_FTP_SOCKET : ERROR_FTP_RESYNC);
    }
    if (!FinishControlConnection(hClient)) return ReleaseWithError(hClient, ERROR_FTP_RESYNC);
    if ((client = GetClientRecord(hClient)) == nullptr) return -1;
    // The rebuild gives the setting back when it ends.
    if (EventState* events = EventsOf(client)) events->suppressed = 1;
    if (!implicitTls && ReadReply(hClient) != FTP_REPLY_READY) {
        if (GetClientRecord(hClient) == nullptr) return -1;
        return ReleaseWithError(hClient, ERROR_FTP_RESYNC);
    }
    if (!implicitTls && greeted) greeted();
    if (!secure) return 0;
    int secured = SecureReconnection(hClient, savedOptions);
    if (implicitTls && secured == 0 && greeted) greeted();
    return secured;
}

}  // namespace qnf
