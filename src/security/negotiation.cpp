// The TLS handshake of a channel: the provider's token loop over the socket.
#include <cstring>

#include "frame/errors.h"
#include "frame/handles.h"
#include "net/plain_channel.h"
#include "net/sockets.h"
#include "net/wait.h"
#include "security/channel_buffers.h"
#include "security/credentials.h"
#include "security/secure_io.h"
#include "security/tls_session.h"

namespace qnf {
namespace {

// Runs the client side of a TLS handshake on a control or data channel and leaves the channel with
// a context and the record sizes that encrypted input and output rely on. EstablishTls is the way
// in: NegotiateTls creates the context and sends the first token, ContinueTlsHandshake trades
// tokens until the provider is done, and then the server's certificate is judged. A send or a wait
// may lose the client, so its record is fetched again from the handle afterwards instead of
// keeping the old pointer.
constexpr sp::ULONG kRequestFlags = sp::ISC_REQ_REPLAY_DETECT | sp::ISC_REQ_SEQUENCE_DETECT |
                                    sp::ISC_REQ_CONFIDENTIALITY | sp::ISC_REQ_ALLOCATE_MEMORY |
                                    sp::ISC_REQ_EXTENDED_ERROR | sp::ISC_REQ_STREAM;

void DeleteContext(FtpClient& client, int channel) {
    if (auto* context = ChannelContext(&client, channel)) {
        Sspi().DeleteSecurityContext(context);
        delete context;
        TlsChannel(&client, channel).context = nullptr;
    }
}

// Sends a token the provider produced and frees it. False when it could not
// be sent (the context is then deleted).
bool SendToken(FtpClient& client, int channel, sp::SecBuffer& token) {
    bool sent = true;
    if (token.cbBuffer > 0 && token.pvBuffer != nullptr) {
        int size = static_cast<int>(token.cbBuffer);
        sent =
            PlainSendAll(client, channel, static_cast<const char*>(token.pvBuffer), size) == size;
    }
    if (token.pvBuffer != nullptr) Sspi().FreeContextBuffer(token.pvBuffer);
    token.pvBuffer = nullptr;
    token.cbBuffer = 0;
    if (!sent) DeleteContext(client, channel);
    return sent;
}

enum class HandshakeRead {
    kMore,     // more bytes are buffered
    kClosed,   // the connection closed or failed, or no room is left: the handshake fails
    kStopped,  // the wait ended it (canceled, timed out, client gone)
};

// Reads more handshake bytes behind the `buffered` ones.
HandshakeRead ReadHandshakeBytes(FtpClient& client, int channel, std::uint32_t& buffered) {
    SecureChannel& ch = TlsChannel(&client, channel);
    // No handshake record is larger than the largest room.
    if (buffered == ch.cipherSize && !GrowCipherBuffer(ch, channel, buffered))
        return HandshakeRead::kClosed;
    SOCKET s = ChannelSocket(&client, channel);
    if (!WaitForTlsSocket(client, s, WaitDirection::kRead, kHandshakeWait))
        return HandshakeRead::kStopped;
    int n = net::recv(s, ch.cipherBuffer + buffered, static_cast<int>(ch.cipherSize - buffered), 0);
    if (n <= 0) return HandshakeRead::kClosed;
    buffered += static_cast<std::uint32_t>(n);
    NoteCipherUsed(ch, buffered);
    return HandshakeRead::kMore;
}

// The bytes the provider did not take (the start of the next message) move
// to the front of the ciphertext buffer; their count.
std::uint32_t KeepUntaken(SecureChannel& ch, std::uint32_t buffered, const sp::SecBuffer& extra) {
    if (extra.BufferType != sp::SECBUFFER_EXTRA || extra.cbBuffer == 0) return 0;
    std::memmove(ch.cipherBuffer, ch.cipherBuffer + buffered - extra.cbBuffer, extra.cbBuffer);
    return extra.cbBuffer;
}

// One step of the provider on the `buffered` bytes, its token sent. The
// untaken bytes are in in[1]. False when the token could not be sent.
bool HandshakeStep(FtpClient& client, int channel, std::uint32_t buffered, sp::SecBuffer (&in)[2],
                   sp::SECURITY_STATUS& status) {
    in[0] = {buffered, sp::SECBUFFER_TOKEN, TlsChannel(&client, channel).cipherBuffer};
    in[1] = {0, sp::SECBUFFER_EMPTY, nullptr};
    sp::SecBufferDesc input{sp::SECBUFFER_VERSION, 2, in};
    sp::SecBuffer out[1] = {{0, sp::SECBUFFER_TOKEN, nullptr}};
    sp::SecBufferDesc output{sp::SECBUFFER_VERSION, 1, out};
    sp::ULONG attributes = 0;
    sp::TimeStamp expiry{};
    status = Sspi().InitializeSecurityContextA(ChannelCredentials(&client, channel),
                                               ChannelContext(&client, channel), nullptr,
                                               kRequestFlags, 0, sp::SECURITY_NATIVE_DREP, &input,
                                               0, nullptr, &output, &attributes, &expiry);
    bool failure = status < 0 && status != sp::SEC_E_INCOMPLETE_MESSAGE;
    if (status == sp::SEC_E_OK || status == sp::SEC_I_CONTINUE_NEEDED ||
        (failure && (attributes & sp::ISC_RET_EXTENDED_ERROR)))
        return SendToken(client, channel, out[0]);
    if (out[0].pvBuffer != nullptr) Sspi().FreeContextBuffer(out[0].pvBuffer);
    return true;
}

// The channel's stream sizes once the handshake is done. 1, or 0 with
// ERROR_FTP_SECURE_CONTEXT.
int FinishHandshake(FtpClient& client, int channel, sp::SECURITY_STATUS status) {
    if (status < 0) DeleteContext(client, channel);
    sp::SecPkgContext_StreamSizes sizes{};
    sp::CtxtHandle* context = ChannelContext(&client, channel);
    if (status != sp::SEC_E_OK || context == nullptr ||
        Sspi().QueryContextAttributesA(context, sp::SECPKG_ATTR_STREAM_SIZES, &sizes) !=
            sp::SEC_E_OK)
        return FailZero(ERROR_FTP_SECURE_CONTEXT);
    SecureChannel& ch = TlsChannel(&client, channel);
    ShrinkCipherBuffer(ch, channel);
    ReleaseIdleBuffers(ch, channel);
    ch.headerSize = sizes.cbHeader;
    ch.trailerSize = sizes.cbTrailer;
    ch.maxMessage = sizes.cbMaximumMessage;
    return 1;
}

// The receive and token loop after the first token. The channel's
// ciphertext buffer holds the handshake bytes, so whatever follows the last
// handshake message is already where the record reader expects it.
int ContinueTlsHandshake(FtpClient& client, int channel) {
    SecureChannel& ch = TlsChannel(&client, channel);
    sp::SECURITY_STATUS status = sp::SEC_I_CONTINUE_NEEDED;
    bool mayRead = true;
    // Bytes that arrived behind the last plain line belong to the handshake.
    std::uint32_t buffered = TakeBufferedBytes(&client, channel, ch.cipherBuffer, ch.cipherSize);
    NoteCipherUsed(ch, buffered);
    while (status == sp::SEC_I_CONTINUE_NEEDED || status == sp::SEC_E_INCOMPLETE_MESSAGE ||
           status == sp::SEC_I_INCOMPLETE_CREDENTIALS) {
        if (buffered == 0 || status == sp::SEC_E_INCOMPLETE_MESSAGE) {
            if (mayRead) {
                HandshakeRead read = ReadHandshakeBytes(client, channel, buffered);
                if (read == HandshakeRead::kStopped) return 0;
                if (read == HandshakeRead::kClosed) break;
            } else {
                mayRead = true;
            }
        }
        sp::SecBuffer in[2];
        // Sending pauses let the message queue run, and a handler may release the client.
        if (!HandshakeStep(client, channel, buffered, in, status) || ClientGone(client)) return 0;
        if (status == sp::SEC_E_OK) {
            ch.cipherCount = KeepUntaken(ch, buffered, in[1]);
            ch.leftoverCiphertext = ch.cipherCount > 0 ? 1 : 0;
            break;
        }
        if (status == sp::SEC_I_INCOMPLETE_CREDENTIALS) {
            ChooseClientCertificate(client, channel);
            status = sp::SEC_I_CONTINUE_NEEDED;
            mayRead = false;
            continue;
        }
        if (status == sp::SEC_I_CONTINUE_NEEDED) buffered = KeepUntaken(ch, buffered, in[1]);
    }
    return FinishHandshake(client, channel, status);
}

}  // namespace

int NegotiateTls(FtpClient& client, int channel) {
    if (!SecurityReady()) return FailZero(ERROR_FTP_SECURE_INITIALIZE);
    // Nothing of an earlier connection on this channel may be handed out later.
    DropChannelContext(&client, channel);
    if (ChannelCredentials(&client, channel) == nullptr)
        return FailZero(ERROR_FTP_SECURE_CREDENTIALS);
    if (!MakeCipherBuffer(TlsChannel(&client, channel), channel)) return FailZero(ERROR_FTP_MEMORY);

    auto* context = new sp::CtxtHandle{};
    sp::SecBuffer out[1] = {{0, sp::SECBUFFER_TOKEN, nullptr}};
    sp::SecBufferDesc output{sp::SECBUFFER_VERSION, 1, out};
    sp::ULONG attributes = 0;
    sp::TimeStamp expiry{};
    sp::SECURITY_STATUS status = Sspi().InitializeSecurityContextA(
        ChannelCredentials(&client, channel), nullptr, client.hostName, kRequestFlags, 0,
        sp::SECURITY_NATIVE_DREP, nullptr, 0, context, &output, &attributes, &expiry);
    if (status != sp::SEC_I_CONTINUE_NEEDED) {
        if (out[0].pvBuffer != nullptr) Sspi().FreeContextBuffer(out[0].pvBuffer);
        if (context->dwLower != 0 || context->dwUpper != 0) Sspi().DeleteSecurityContext(context);
        delete context;
        return FailZero(ERROR_FTP_SECURE_INITIALIZE);
    }
    TlsChannel(&client, channel).context = context;
    // From the first token on, the connection is TLS's: whoever ends it
    // ends the handshake too.
    SetChannelLayer(&client, channel, &kTlsLayer);
    if (!SendToken(client, channel, out[0])) return 0;
    return ContinueTlsHandshake(client, channel);
}

int EstablishTls(FtpClient& client, int channel) {
    if (!NegotiateTls(client, channel)) return 0;
    if (CheckServerCertificate(client, channel)) return 1;
    // A man in the middle would read everything that follows: only a caller
    // who asked for it goes on with a certificate that did not pass.
    return GetLastError() == ERROR_FTP_SECURE_CERTIFICATE &&
           (client.options & FTP_OPTION_SECURE_UNVERIFIED) != 0;
}

}  // namespace qnf
