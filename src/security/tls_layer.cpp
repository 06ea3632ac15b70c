// The TLS layer of a channel: how its bytes move once the handshake is done,
// how it ends, and what it asks of the data connections of a protected
// control connection.
#include "event_delivery/raise_event.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "platform/winsock.h"
#include "security/security.h"

namespace qnf {
namespace {

int Receive(HCLIENT hClient, int channel, char* buffer, int size) {
    return SecureRecv(hClient, buffer, size, channel);
}

int Send(HCLIENT hClient, int channel, const char* data, int size) {
    return SecureSend(hClient, data, size, channel);
}

void End(HCLIENT hClient, int channel, ChannelEnding ending) {
    switch (ending) {
        case ChannelEnding::kQuiet:
            if (FtpClient* client = GetClientRecord(hClient)) DropChannelContext(client, channel);
            return;
        case ChannelEnding::kGoodbye:
            ShutdownTls(hClient, channel);
            return;
        case ChannelEnding::kAwaitGoodbye:
            if (channel == kDataChannel)
                FinishTlsUpload(hClient);
            else
                ShutdownTls(hClient, channel);
            return;
    }
}

// Fresh credentials for each data connection, resuming the control
// connection's session where the provider can.
int PrepareData(HCLIENT hClient) {
    if (!AcquireClientCredentials(hClient, kDataChannel))
        return FailZero(ERROR_FTP_SECURE_CREDENTIALS);
    return 1;
}

// A data connection whose handshake failed takes its client with it.
int ProtectData(HCLIENT hClient) {
    // The data socket's notifications wait for the end of the handshake:
    // the window's procedure would take the handshake's bytes for data.
    if (FtpClient* client = GetClientRecord(hClient)) FreezeEvents(client, 1);
    bool established = EstablishTls(hClient, kDataChannel);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    // Data that came with the server's last handshake message is already out
    // of the socket, which will not report it again: the window hears of it
    // when the held notifications go out.
    if (established && client->notifyWindow != nullptr &&
        TlsChannel(client, kDataChannel).cipherCount > 0)
        client->heldNotifications |= ws::FD_READ;
    FreezeEvents(client, 0);
    if (established) return 1;
    DWORD error = GetLastError();
    ReleaseClient(hClient);
    SetLastError(error);
    return 0;
}

}  // namespace

const ChannelLayer kTlsLayer{Receive, Send, End, PrepareData, ProtectData};

bool WaitForTlsSocket(HCLIENT hClient, SOCKET s, WaitDirection direction, const WaitRules& rules) {
    switch (WaitForSocket(hClient, s, direction, rules)) {
        case WaitResult::kReady:
            return true;
        case WaitResult::kCanceled:
            RaiseEvent(hClient, FTP_EVENT_CANCEL, ERROR_FTP_CANCELED);
            return false;
        case WaitResult::kTimedOut:
            RaiseEvent(hClient, FTP_EVENT_TIMEOUT, 0);
            return false;
        case WaitResult::kGone:
        case WaitResult::kFailed:
            return false;
    }
    return false;
}

}  // namespace qnf
