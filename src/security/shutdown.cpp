// Ending a channel's TLS: the close notification.
#include "frame/errors.h"
#include "net/plain_channel.h"
#include "security/credentials.h"
#include "security/secure_io.h"
#include "security/tls_session.h"

namespace qnf {
namespace {

constexpr sp::ULONG kRequestFlags = sp::ISC_REQ_REPLAY_DETECT | sp::ISC_REQ_SEQUENCE_DETECT |
                                    sp::ISC_REQ_CONFIDENTIALITY | sp::ISC_REQ_ALLOCATE_MEMORY |
                                    sp::ISC_REQ_EXTENDED_ERROR | sp::ISC_REQ_STREAM;

// Asks the provider for the close notification and sends it. The context
// stays, so that the peer's notification can still be read.
int SendCloseNotify(FtpClient& client, int channel) {
    if (!SecurityReady()) return FailZero(ERROR_FTP_SECURE_INITIALIZE);
    // After a record cut short the notification would be read as its rest.
    if (client.tlsPart != nullptr && TlsChannel(&client, channel).sendBroken) return 0;
    sp::CtxtHandle* context = ChannelContext(&client, channel);
    if (context == nullptr || ChannelSocket(&client, channel) == -1) return 0;

    std::uint32_t shutdown = sp::SCHANNEL_SHUTDOWN;
    sp::SecBuffer control[1] = {{sizeof shutdown, sp::SECBUFFER_TOKEN, &shutdown}};
    sp::SecBufferDesc controlDesc{sp::SECBUFFER_VERSION, 1, control};
    if (Sspi().ApplyControlToken(context, &controlDesc) != sp::SEC_E_OK) return 0;

    sp::SecBuffer out[1] = {{0, sp::SECBUFFER_TOKEN, nullptr}};
    sp::SecBufferDesc output{sp::SECBUFFER_VERSION, 1, out};
    sp::ULONG attributes = 0;
    sp::TimeStamp expiry{};
    sp::SECURITY_STATUS status = Sspi().InitializeSecurityContextA(
        ChannelCredentials(&client, channel), context, nullptr, kRequestFlags, 0,
        sp::SECURITY_NATIVE_DREP, nullptr, 0, context, &output, &attributes, &expiry);
    int sent = status >= 0;
    if (sent && out[0].cbBuffer > 0 && out[0].pvBuffer != nullptr) {
        int size = static_cast<int>(out[0].cbBuffer);
        sent =
            PlainSendAll(client, channel, static_cast<const char*>(out[0].pvBuffer), size) == size;
    }
    if (out[0].pvBuffer != nullptr) Sspi().FreeContextBuffer(out[0].pvBuffer);
    return sent;
}

// The control channel after CCC: plain bytes, but data connections as the
// TLS layer gives them. Its context stays until the channel closes, for the
// data connections to resume.
int ClearEnd(FtpClient& client, int channel, ChannelEnding) {
    DropChannelContext(&client, channel);
    return 1;
}
int ClearPrepareData(FtpClient& client) {
    return kTlsLayer.prepareData(client);
}
int ClearProtectData(FtpClient& client) {
    return kTlsLayer.protectData(client);
}
const ChannelLayer kClearedControlLayer{PlainReceive, PlainSend, ClearEnd, ClearPrepareData,
                                        ClearProtectData};

}  // namespace

int ClearControlTls(FtpClient& client) {
    if (!SendCloseNotify(client, kControlChannel)) {
        if (GetLastError() == ERROR_FTP_NONE) SetLastError(ERROR_FTP_WRITE);
        return 0;
    }
    // Nothing of use comes before the server's own notification.
    char discard[256];
    int n;
    while ((n = SecureRecv(client, kControlChannel, discard, sizeof discard)) > 0) {
    }
    if (n < 0) return 0;
    SetChannelLayer(&client, kControlChannel, &kClearedControlLayer);
    return 1;
}

int ShutdownTls(FtpClient& client, int channel) {
    int sent = SendCloseNotify(client, channel);
    DropChannelContext(&client, channel);
    return sent;
}

int FinishTlsUpload(FtpClient& client) {
    if (!SendCloseNotify(client, kDataChannel)) {
        DropChannelContext(&client, kDataChannel);
        return 0;
    }
    // Whatever the server still sends before its notification is of no use.
    // The notification is waited for in asynchronous mode too (reads then
    // wait only while no window is set): a close before it can cost the
    // server the last bytes.
    HWND window = client.notifyWindow;
    client.notifyWindow = nullptr;
    char discard[512];
    int n;
    while ((n = SecureRecv(client, kDataChannel, discard, sizeof discard)) > 0) {
    }
    client.notifyWindow = window;
    DropChannelContext(&client, kDataChannel);
    return n == 0;
}

}  // namespace qnf
