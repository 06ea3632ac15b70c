// The TLS handshake of a channel: the provider's token loop over the socket.
#include <cstring>

#include "frame/errors.h"
#include "frame/handles.h"
#include "net/sockets.h"
#include "net/wait.h"
#include "security/security.h"

namespace qnf {
namespace {

constexpr sp::ULONG kRequestFlags = sp::ISC_REQ_REPLAY_DETECT | sp::ISC_REQ_SEQUENCE_DETECT |
                                    sp::ISC_REQ_CONFIDENTIALITY | sp::ISC_REQ_ALLOCATE_MEMORY |
                                    sp::ISC_REQ_EXTENDED_ERROR | sp::ISC_REQ_STREAM;

void DeleteContext(FtpClient* client, int channel) {
    if (auto* context = ChannelContext(client, channel)) {
        Sspi().DeleteSecurityContext(context);
        delete context;
        TlsChannel(client, channel).context = nullptr;
    }
}

// Sends a token the provider produced and frees it. False when it could not
// be sent (the context is then deleted).
bool SendToken(HCLIENT hClient, int channel, sp::SecBuffer& token) {
    bool sent = true;
    if (token.cbBuffer > 0 && token.pvBuffer != nullptr) {
        FtpClient* client = GetClientRecord(hClient);
        sent = client != nullptr && SendWhole(hClient, ChannelSocket(client, channel),
                                              static_cast<const char*>(token.pvBuffer),
                                              static_cast<int>(token.cbBuffer));
    }
    if (token.pvBuffer != nullptr) Sspi().FreeContextBuffer(token.pvBuffer);
    token.pvBuffer = nullptr;
    token.cbBuffer = 0;
    if (!sent) {
        if (FtpClient* client = GetClientRecord(hClient)) DeleteContext(client, channel);
    }
    return sent;
}

// The receive and token loop after the first token. The channel's
// ciphertext buffer holds the handshake bytes, so whatever follows the last
// handshake message is already where the record reader expects it.
int ContinueTlsHandshake(HCLIENT hClient, int channel) {
    sp::SECURITY_STATUS status = sp::SEC_I_CONTINUE_NEEDED;
    bool mayRead = true;
    FtpClient* start = GetClientRecord(hClient);
    if (start == nullptr) return 0;
    // Bytes that arrived behind the last plain line belong to the handshake.
    std::uint32_t room = TlsChannel(start, channel).cipherSize;
    std::uint32_t buffered =
        TakeBufferedBytes(start, channel, TlsChannel(start, channel).cipherBuffer, room);
    NoteCipherUsed(TlsChannel(start, channel), buffered);
    while (status == sp::SEC_I_CONTINUE_NEEDED || status == sp::SEC_E_INCOMPLETE_MESSAGE ||
           status == sp::SEC_I_INCOMPLETE_CREDENTIALS) {
        FtpClient* client = GetClientRecord(hClient);
        if (client == nullptr) return 0;
        if (buffered == 0 || status == sp::SEC_E_INCOMPLETE_MESSAGE) {
            if (mayRead) {
                if (buffered == room) {
                    // No handshake record is larger than the largest room.
                    if (!GrowCipherBuffer(TlsChannel(client, channel), channel, buffered)) break;
                    room = TlsChannel(client, channel).cipherSize;
                }
                SOCKET s = ChannelSocket(client, channel);
                if (!WaitForTlsSocket(hClient, s, WaitDirection::kRead, kHandshakeWait)) return 0;
                client = GetClientRecord(hClient);
                if (client == nullptr) return 0;
                int n = net::recv(s, TlsChannel(client, channel).cipherBuffer + buffered,
                                  static_cast<int>(room - buffered), 0);
                if (n <= 0) break;
                buffered += static_cast<std::uint32_t>(n);
                NoteCipherUsed(TlsChannel(client, channel), buffered);
            } else {
                mayRead = true;
            }
        }
        SecureChannel& ch = TlsChannel(client, channel);
        sp::SecBuffer in[2] = {{buffered, sp::SECBUFFER_TOKEN, ch.cipherBuffer},
                               {0, sp::SECBUFFER_EMPTY, nullptr}};
        sp::SecBufferDesc input{sp::SECBUFFER_VERSION, 2, in};
        sp::SecBuffer out[1] = {{0, sp::SECBUFFER_TOKEN, nullptr}};
        sp::SecBufferDesc output{sp::SECBUFFER_VERSION, 1, out};
        sp::ULONG attributes = 0;
        sp::TimeStamp expiry{};
        status = Sspi().InitializeSecurityContextA(
            ChannelCredentials(client, channel), ChannelContext(client, channel), nullptr,
            kRequestFlags, 0, sp::SECURITY_NATIVE_DREP, &input, 0, nullptr, &output, &attributes,
            &expiry);

        bool failure = status < 0 && status != sp::SEC_E_INCOMPLETE_MESSAGE;
        if (status == sp::SEC_E_OK || status == sp::SEC_I_CONTINUE_NEEDED ||
            (failure && (attributes & sp::ISC_RET_EXTENDED_ERROR))) {
            if (!SendToken(hClient, channel, out[0])) return 0;
        } else if (out[0].pvBuffer != nullptr) {
            Sspi().FreeContextBuffer(out[0].pvBuffer);
        }
        client = GetClientRecord(hClient);
        if (client == nullptr) return 0;
        SecureChannel& now = TlsChannel(client, channel);
        bool extra = in[1].BufferType == sp::SECBUFFER_EXTRA && in[1].cbBuffer > 0;
        if (status == sp::SEC_E_OK) {
            if (extra) {
                std::memmove(now.cipherBuffer, now.cipherBuffer + buffered - in[1].cbBuffer,
                             in[1].cbBuffer);
                now.cipherCount = in[1].cbBuffer;
                now.leftoverCiphertext = 1;
            } else {
                now.cipherCount = 0;
                now.leftoverCiphertext = 0;
            }
            break;
        }
        if (status == sp::SEC_I_INCOMPLETE_CREDENTIALS) {
            ChooseClientCertificate(hClient, channel);
            status = sp::SEC_I_CONTINUE_NEEDED;
            mayRead = false;
            continue;
        }
        if (status == sp::SEC_I_CONTINUE_NEEDED) {
            if (extra) {
                std::memmove(now.cipherBuffer, now.cipherBuffer + buffered - in[1].cbBuffer,
                             in[1].cbBuffer);
                buffered = in[1].cbBuffer;
            } else {
                buffered = 0;
            }
        }
    }

    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    if (status < 0) DeleteContext(client, channel);
    sp::SecPkgContext_StreamSizes sizes{};
    sp::CtxtHandle* context = ChannelContext(client, channel);
    if (status != sp::SEC_E_OK || context == nullptr ||
        Sspi().QueryContextAttributesA(context, sp::SECPKG_ATTR_STREAM_SIZES, &sizes) !=
            sp::SEC_E_OK)
        return FailZero(ERROR_FTP_SECURE_CONTEXT);
    SecureChannel& ch = TlsChannel(client, channel);
    ShrinkCipherBuffer(ch, channel);
    ReleaseIdleBuffers(ch, channel);
    ch.headerSize = sizes.cbHeader;
    ch.trailerSize = sizes.cbTrailer;
    ch.maxMessage = sizes.cbMaximumMessage;
    return 1;
}

}  // namespace

int NegotiateTls(HCLIENT hClient, int channel) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    if (!SecurityReady()) return FailZero(ERROR_FTP_SECURE_INITIALIZE);
    // Nothing of an earlier connection on this channel may be handed out later.
    DropChannelContext(client, channel);
    if (ChannelCredentials(client, channel) == nullptr)
        return FailZero(ERROR_FTP_SECURE_CREDENTIALS);
    if (!MakeCipherBuffer(TlsChannel(client, channel), channel)) return FailZero(ERROR_FTP_MEMORY);

    auto* context = new sp::CtxtHandle{};
    sp::SecBuffer out[1] = {{0, sp::SECBUFFER_TOKEN, nullptr}};
    sp::SecBufferDesc output{sp::SECBUFFER_VERSION, 1, out};
    sp::ULONG attributes = 0;
    sp::TimeStamp expiry{};
    sp::SECURITY_STATUS status = Sspi().InitializeSecurityContextA(
        ChannelCredentials(client, channel), nullptr, client->hostName, kRequestFlags, 0,
        sp::SECURITY_NATIVE_DREP, nullptr, 0, context, &output, &attributes, &expiry);
    if (status != sp::SEC_I_CONTINUE_NEEDED) {
        if (out[0].pvBuffer != nullptr) Sspi().FreeContextBuffer(out[0].pvBuffer);
        if (context->dwLower != 0 || context->dwUpper != 0) Sspi().DeleteSecurityContext(context);
        delete context;
        return FailZero(ERROR_FTP_SECURE_INITIALIZE);
    }
    TlsChannel(client, channel).context = context;
    // From the first token on, the connection is TLS's: whoever ends it
    // ends the handshake too.
    SetChannelLayer(client, channel, &kTlsLayer);
    if (!SendToken(hClient, channel, out[0])) return 0;
    return ContinueTlsHandshake(hClient, channel);
}

int EstablishTls(HCLIENT hClient, int channel) {
    if (!NegotiateTls(hClient, channel)) return 0;
    if (CheckServerCertificate(hClient, channel)) return 1;
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    // A man in the middle would read everything that follows: only a caller
    // who asked for it goes on with a certificate that did not pass.
    return GetLastError() == ERROR_FTP_SECURE_CERTIFICATE &&
           (client->options & FTP_OPTION_SECURE_UNVERIFIED) != 0;
}

}  // namespace qnf
