#include "control/secure_session.h"

#include "control/control_state.h"
#include "control/protocol.h"
#include "event_delivery/suppress_events.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/keep_last_error.h"
#include "net/channel.h"
#include "security/provider.h"
#include "security/tls_session.h"

namespace qnf {
namespace {

const char* AuthArgument(DWORD options) {
    if (options & FTP_OPTION_SECURE_AUTH_SSL) return "SSL";
    if (options & FTP_OPTION_SECURE_AUTH_TLS) return "TLS";
    return "TLS-P";
}

int RequestAuth(HCLIENT hClient, FtpClient& client) {
    client.replyPending = 0;
    int code = SendCommand(hClient, "AUTH", AuthArgument(client.options));
    if (code == FTP_REPLY_SSL_ENABLED) return 1;
    // A listed refusal keeps the reply table's error. A positive reply that
    // is not 234 did not agree to TLS either, and says so: an error left from
    // before would report another cause.
    if (code != FTP_ERROR) SetLastError(ERROR_FTP_SERVICE);
    return 0;
}

}  // namespace

int StartControlTls(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    if (!SecurityReady()) return FailZero(ERROR_FTP_SECURE_INITIALIZE);
    if ((client->options & FTP_OPTION_SECURE_AUTH) && !RequestAuth(hClient, *client)) return 0;
    // AUTH's reply raised an event, whose handler may have released the client.
    if (ClientGone(*client) || !EstablishTls(*client, kControlChannel)) return 0;
    if (ClientGone(*client)) return 0;
    ControlState* control = ControlOf(client);
    if (control == nullptr) return 0;
    client->options |= FTP_OPTION_SECURE;
    // Servers that require TLS on data connections refuse every transfer of
    // a client that never sent PROT P.
    control->dataProtectionDue = 1;
    return 1;
}

int RequestDataProtection(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    if (!ControlView(client).dataProtectionDue) return 1;
    KeepLastError callerError;
    bool lost = false;
    WithEventsSuppressed(hClient, [&] {
        // A refusal (a server without PBSZ, say) is no reason not to try.
        if (SendCommand(hClient, "PBSZ", "0") == FTP_ERROR && GetClientRecord(hClient) == nullptr)
            lost = true;
        else if (SendCommand(hClient, "PROT", "P") == FTP_ERROR &&
                 GetClientRecord(hClient) == nullptr)
            lost = true;
    });
    client = GetClientRecord(hClient);
    if (lost || client == nullptr) {
        callerError.Drop();
        return 0;
    }
    client->controlPart->dataProtectionDue = 0;  // it was due, so the part exists
    return 1;
}

}  // namespace qnf
