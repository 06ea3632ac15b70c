// The TLS part of a client record: each channel's secure state, the
// protocols offered, and what the certificate check found.
#pragma once

#include <cstdint>

#include "frame/client.h"
#include "qnfcli32.h"

namespace qnf {

constexpr std::uint32_t kChannelBufferSize = 65536;  // each TLS buffer of a data connection
// A control connection's TLS buffers: received ciphertext up to one record of
// the largest size TLS allows, and one record's plaintext.
constexpr std::uint32_t kControlCipherSize = 5 + 16384 + 2048;
constexpr std::uint32_t kControlPlainSize = 16384;

// One channel's TLS. The provider's handles are opaque here; the security
// code owns what they point at.
struct SecureChannel {
    void* credentials;  // credentials handle
    // The data channel's credentials are the control channel's (a provider that
    // resumes only sessions of the same credentials): not its own to free.
    BOOL sharedCredentials;
    void* context;                                      // security context handle
    std::uint32_t headerSize, trailerSize, maxMessage;  // stream sizes
    std::uint32_t cipherCount;                          // ciphertext bytes buffered
    std::uint32_t plainCount;                           // plaintext bytes buffered
    BOOL leftoverCiphertext;
    BOOL peerClosed;  // the close notification came in with plaintext still pending
    // A send failed after its records were sealed: what went out may end in
    // the middle of a record, and nothing more may follow on this stream.
    BOOL sendBroken;
    // Made as the channel's TLS needs them (a data connection's given back when
    // it ends): received ciphertext from the handshake on, plaintext waiting to
    // be handed out, and the record being sent (ciphertext only).
    char* cipherBuffer;
    char* plainBuffer;
    char* recordBuffer;
    std::uint32_t cipherSize, plainSize, recordSize;
    // How far each of the first two was ever written: what a wipe must cover.
    std::uint32_t cipherUsed, plainUsed;
};

struct TlsState {
    DWORD enabledProtocols = FTP_SECURITY_DEFAULT;  // offered in a handshake
    DWORD certificateStatus;  // what the last check of the server's certificate found
    // The certificate texts last handed out by FtpGetSecurityInformation,
    // which stay valid until the next call.
    char* issuerText;
    WCHAR* issuerTextWide;
    char* subjectText;
    WCHAR* subjectTextWide;
    SecureChannel channel[kChannels];
};

// The client's TLS part, made the first time the client needs TLS (offering
// the default protocols) and released with the record. Null with
// ERROR_FTP_MEMORY when it cannot be made.
TlsState* TlsOf(FtpClient* client);

// A channel of a client that has the TLS part, which every channel with TLS
// does: its credentials were acquired through TlsOf.
inline SecureChannel& TlsChannel(FtpClient* client, int channel) {
    return client->tlsPart->channel[channel];
}
inline const SecureChannel& TlsChannel(const FtpClient* client, int channel) {
    return client->tlsPart->channel[channel];
}

}  // namespace qnf
