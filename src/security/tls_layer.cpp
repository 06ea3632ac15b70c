// The TLS layer of a channel: how its bytes move once the handshake is done,
// how it ends, and what it asks of the data connections of a protected
// control connection.
#include "event_delivery/raise_event.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "platform/winsock.h"
#include "security/credentials.h"
#include "security/secure_io.h"
#include "security/tls_session.h"

namespace qnf {
namespace {

// A stream that a failed send broke ends without a goodbye (see
// SendCloseNotify) and says so.
int End(FtpClient& client, int channel, ChannelEnding ending) {
    bool broken = TlsChannel(&client, channel).sendBroken;
    switch (ending) {
        case ChannelEnding::kQuiet:
            DropChannelContext(&client, channel);
            break;
        case ChannelEnding::kGoodbye:
            ShutdownTls(client, channel);
            break;
        case ChannelEnding::kAwaitGoodbye:
            if (channel == kDataChannel)
                FinishTlsUpload(client);
            else
                ShutdownTls(client, channel);
            break;
    }
    return broken ? FailZero(ERROR_FTP_WRITE) : 1;
}

// Credentials for each data connection, which resumes the control
// connection's session where the provider can.
int PrepareData(FtpClient& client) {
    if (!AcquireClientCredentials(client, kDataChannel))
        return FailZero(ERROR_FTP_SECURE_CREDENTIALS);
    return 1;
}

// A data connection whose handshake failed is reported; what becomes of the
// client is its caller's decision.
int ProtectData(FtpClient& client) {
    // The data socket's notifications wait for the end of the handshake:
    // the window's procedure would take the handshake's bytes for data.
    FreezeEvents(&client, 1);
    bool established = EstablishTls(client, kDataChannel);
    if (ClientGone(client)) return 0;
    // Data that came with the server's last handshake message is already out
    // of the socket, which will not report it again: the window hears of it
    // when the held notifications go out.
    if (established && client.notifyWindow != nullptr &&
        TlsChannel(&client, kDataChannel).cipherCount > 0)
        client.heldNotifications |= ws::FD_READ;
    FreezeEvents(&client, 0);
    return established ? 1 : 0;
}

}  // namespace

const ChannelLayer kTlsLayer{SecureRecv, SecureSend, End, PrepareData, ProtectData};

bool WaitForTlsSocket(FtpClient& client, SOCKET s, WaitDirection direction,
                      const WaitRules& rules) {
    switch (WaitForSocket(client, s, direction, rules)) {
        case WaitResult::kReady:
            return true;
        case WaitResult::kCanceled:
            RaiseEvent(client.handle, FTP_EVENT_CANCEL, ERROR_FTP_CANCELED);
            return false;
        case WaitResult::kTimedOut:
            RaiseEvent(client.handle, FTP_EVENT_TIMEOUT, 0);
            return false;
        case WaitResult::kGone:
        case WaitResult::kFailed:
            return false;
    }
    return false;
}

}  // namespace qnf
