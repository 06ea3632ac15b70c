// TLS for a client's two channels (the control and the data connection),
// through the security provider bound by name. TLS only: the FTP commands
// that ask for it are control's.
#pragma once

#include "frame/client.h"
#include "net/channel.h"
#include "net/wait.h"
#include "platform/security_provider.h"
#include "qnfcli32.h"
#include "security/tls_state.h"

namespace qnf {

namespace sp = platform::security;

// ---- Provider binding and credentials ------------------------------------

// Binds the provider once per process. 1, or 0 with ERROR_FTP_SECURE_INITIALIZE.
// A binding without a personal store sets ERROR_FTP_SECURE_CREDENTIALS and
// still succeeds.
int LoadSecurityProvider();
void UnloadSecurityProvider();
bool SecurityBindingAttempted();
bool SecurityReady();

const sp::SecurityFunctionTableA& Sspi();
struct CertificateFunctions {
    sp::CertOpenSystemStoreA_fn CertOpenSystemStoreA;
    sp::CertCloseStore_fn CertCloseStore;
    sp::CertFreeCertificateContext_fn CertFreeCertificateContext;
    sp::CertFindCertificateInStore_fn CertFindCertificateInStore;
    sp::CertFindChainInStore_fn CertFindChainInStore;
    sp::CertVerifyCertificateChainPolicy_fn CertVerifyCertificateChainPolicy;
    sp::CertFreeCertificateChain_fn CertFreeCertificateChain;
    sp::CertGetCertificateChain_fn CertGetCertificateChain;
    sp::CertGetNameStringA_fn CertGetNameStringA;
    sp::CertNameToStrA_fn CertNameToStrA;
};
const CertificateFunctions& Crypt();
sp::HCERTSTORE PersonalStore();

// The channel's handles, null when it has none.
inline sp::CredHandle* ChannelCredentials(FtpClient* client, int channel) {
    if (client->tlsPart == nullptr) return nullptr;
    return static_cast<sp::CredHandle*>(TlsChannel(client, channel).credentials);
}
inline sp::CtxtHandle* ChannelContext(FtpClient* client, int channel) {
    if (client->tlsPart == nullptr) return nullptr;
    return static_cast<sp::CtxtHandle*>(TlsChannel(client, channel).context);
}

// Fresh outbound credentials for the channel (the data channel's resume the
// control channel's session). 1, or 0 with the error set.
int AcquireClientCredentials(HCLIENT hClient, int channel);
// The server asked for a client certificate: 1 when credentials with one
// from the personal store are in place.
int ChooseClientCertificate(HCLIENT hClient, int channel);

// ---- Negotiation and certificate check -----------------------------------

// The whole handshake on the channel's connection; on success the channel's
// bytes go through TLS from then on.
int NegotiateTls(HCLIENT hClient, int channel);
// Validates the server's chain and name. 1, or 0 with the error set
// (ERROR_FTP_SECURE_CERTIFICATE: the certificate did not pass).
int CheckServerCertificate(HCLIENT hClient, int channel);
// NegotiateTls and CheckServerCertificate as every caller needs them: a
// certificate that did not pass is accepted only with
// FTP_OPTION_SECURE_UNVERIFIED (the error then stays set). 1 to go on, 0 to
// fail with the error set.
int EstablishTls(HCLIENT hClient, int channel);

// ---- Shutdown and release ------------------------------------------------

// Sends the close notification and deletes the context. 0 when there was no
// completed handshake to end.
int ShutdownTls(HCLIENT hClient, int channel);
// The end of an upload: the close notification, then the server's, read
// within the time-out, so that the server knows every byte arrived.
int FinishTlsUpload(HCLIENT hClient);
// CCC was accepted: the control channel's TLS ends with a close
// notification each way, and the channel goes on in clear text, its data
// connections still protected and resuming the session that protected it.
// 1, or 0 with the error set.
int ClearControlTls(HCLIENT hClient);
// Deletes the context (its keys are cleansed) and frees the credentials.
int ReleaseSecurityContext(HCLIENT hClient, int channel);
// Deletes the channel's context and empties its buffers.
void DropChannelContext(FtpClient* client, int channel);

// ---- Channel buffers -----------------------------------------------------

// Each makes the channel's buffer unless it exists (false when memory ran
// out). A control connection's start small.
bool MakeCipherBuffer(SecureChannel& ch, int channel);
// Room for `needed` plaintext bytes, keeping those pending.
bool MakePlainBuffer(SecureChannel& ch, int channel, std::uint32_t needed);
// A record buffer of at least `size` bytes.
bool MakeRecordBuffer(SecureChannel& ch, std::uint32_t size);
// A full ciphertext buffer grows to the most the channel needs, keeping its
// first `keep` bytes; false when it is that large already or memory ran out.
bool GrowCipherBuffer(SecureChannel& ch, int channel, std::uint32_t keep);
// After the handshake, a control connection's goes back to its small size.
void ShrinkCipherBuffer(SecureChannel& ch, int channel);
// Between a control connection's replies and commands nothing is buffered:
// its ciphertext, plaintext and record buffers go back (wiped as far as they
// were written), so that an idle client holds none of them, also after one
// long reply (they are made again for the next record).
void ReleaseIdleBuffers(SecureChannel& ch, int channel);
// The plaintext room of the channel, whether its buffer exists yet or not.
std::uint32_t PlainRoom(int channel);
// Records that the ciphertext buffer was written up to `end`.
inline void NoteCipherUsed(SecureChannel& ch, std::uint32_t end) {
    if (end > ch.cipherUsed) ch.cipherUsed = end;
}
inline void NotePlainUsed(SecureChannel& ch, std::uint32_t end) {
    if (end > ch.plainUsed) ch.plainUsed = end;
}
// Wipes what the buffers ever held, not their untouched rest (which would
// only be made resident), and forgets what is pending in them.
void WipeChannelBuffers(SecureChannel& ch);
// Wipes and frees them.
void FreeChannelBuffers(SecureChannel& ch);

// ---- Encrypted input and output ------------------------------------------

// What a channel with TLS moves its bytes through.
extern const ChannelLayer kTlsLayer;

// At least 1 decrypted byte, at most `size` and one record's worth; 0 at the
// end of the data; -1 with the error set.
int SecureRecv(HCLIENT hClient, char* buffer, int size, int channel);
// Encrypts and sends at most one record of `data`; returns the bytes taken,
// or -1 with the error set.
int SecureSend(HCLIENT hClient, const char* data, int size, int channel);

// A wait of the TLS code: a cancel raises FTP_EVENT_CANCEL, an expired limit
// FTP_EVENT_TIMEOUT. True when the socket is ready.
bool WaitForTlsSocket(HCLIENT hClient, SOCKET s, WaitDirection direction, const WaitRules& rules);

// Sends every byte on a (possibly non-blocking) socket within the client's
// time-out. 1, or 0 with ERROR_FTP_TIMEOUT or ERROR_FTP_WRITE.
int SendWhole(HCLIENT hClient, SOCKET s, const char* data, int size);

}  // namespace qnf
