// Binding the security provider and the certificate functions by name, and
// the outbound credentials of each channel.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "frame/errors.h"
#include "net/channel.h"
#include "platform/kernel.h"
#include "platform/module.h"
#include "security/channel_buffers.h"
#include "security/credentials.h"
#include "security/provider.h"

namespace qnf {
namespace {

// Binds the system's TLS and certificate functions at run time and manages what is made with them:
// the certificate store, and each channel's credentials and context. One Binding serves the whole
// process, and LoadSecurityProvider has to fill it before Sspi(), Crypt() or PersonalStore() are
// of use; SecurityReady tells whether it did. On a channel, AcquireClientCredentials comes before
// NegotiateTls, ChooseClientCertificate may swap in a certificate during the handshake, and
// ReleaseSecurityContext gives back both context and credentials.
struct Binding {
    std::mutex lock;
    bool attempted = false;
    bool ready = false;
    sp::SecurityFunctionTableA table{};
    sp::ResumeSessionFrom_fn resume = nullptr;
    CertificateFunctions crypt{};
    sp::HCERTSTORE store = nullptr;
};

Binding& State() {
    static Binding binding;
    return binding;
}

// F is deduced from the field being filled, so that field's declared type alone fixes the
// signature the function is called with.
template <typename F>
bool Bind(const platform::Module* module, const char* name, F& out) {
    out = reinterpret_cast<F>(platform::GetProcAddress(module, name));
    return out != nullptr;
}

// The chain stops at the first name not found and leaves the later fields as they were.
// BindProvider then fails and ready stays false.
bool BindCertificateFunctions(const platform::Module* m, CertificateFunctions& c) {
    return Bind(m, "CertOpenSystemStoreA", c.CertOpenSystemStoreA) &&
           Bind(m, "CertCloseStore", c.CertCloseStore) &&
           Bind(m, "CertFreeCertificateContext", c.CertFreeCertificateContext) &&
           Bind(m, "CertFindCertificateInStore", c.CertFindCertificateInStore) &&
           Bind(m, "CertFindChainInStore", c.CertFindChainInStore) &&
           Bind(m, "CertVerifyCertificateChainPolicy", c.CertVerifyCertificateChainPolicy) &&
           Bind(m, "CertFreeCertificateChain", c.CertFreeCertificateChain) &&
           Bind(m, "CertGetCertificateChain", c.CertGetCertificateChain) &&
           Bind(m, "CertGetNameStringA", c.CertGetNameStringA) &&
           Bind(m, "CertNameToStrA", c.CertNameToStrA);
}

bool BindProvider(Binding& b) {
    const platform::Module* provider = platform::LoadModule("SECUR32.DLL");
    const platform::Module* certificates = platform::LoadModule("CRYPT32.DLL");
    if (provider == nullptr || certificates == nullptr) return false;
    if (!BindCertificateFunctions(certificates, b.crypt)) return false;
    sp::InitSecurityInterfaceA_fn init = nullptr;
    if (!Bind(provider, "InitSecurityInterfaceA", init)) return false;
    Bind(provider, "ResumeSessionFrom", b.resume);  // optional: no reuse without it
    sp::SecurityFunctionTableA* table = init();
    if (table == nullptr) return false;
    // Copied into the Binding, so the reference from Sspi() stays valid and UnloadSecurityProvider
    // can clear the entries.
    b.table = *table;
    return true;
}

// The protocols a client offers, as provider bits: TLS 1.2 and 1.3 only. A
// set that names neither (only protocols no longer offered) offers both, as
// the default does; a system provider would try the old ones it names.
sp::ULONG ProviderProtocols(DWORD enabled) {
    sp::ULONG bits = 0;
    if (enabled & FTP_SECURITY_TLS12) bits |= sp::SP_PROT_TLS1_2_CLIENT;
    if (enabled & FTP_SECURITY_TLS13) bits |= sp::SP_PROT_TLS1_3_CLIENT;
    return bits != 0 ? bits : sp::SP_PROT_TLS1_2_CLIENT | sp::SP_PROT_TLS1_3_CLIENT;
}

sp::SCHANNEL_CRED Settings(const FtpClient* client) {
    sp::SCHANNEL_CRED cred{};
    cred.dwVersion = sp::SCHANNEL_CRED_VERSION;
    cred.grbitEnabledProtocols = ProviderProtocols(client->tlsPart->enabledProtocols);
    // The first flag keeps the provider from picking a client certificate by itself, which leaves
    // that to ChooseClientCertificate. The second turns off its own check of the server, so
    // EstablishTls has to call CheckServerCertificate.
    cred.dwFlags = sp::SCH_CRED_NO_DEFAULT_CREDS | sp::SCH_CRED_MANUAL_CRED_VALIDATION;
    return cred;
}

bool Acquire(sp::SCHANNEL_CRED* cred, sp::CredHandle* out) {
    sp::TimeStamp expiry{};
    return Sspi().AcquireCredentialsHandleA(nullptr, const_cast<char*>(sp::UNISP_NAME_A),
                                            sp::SECPKG_CRED_OUTBOUND, nullptr, cred, nullptr,
                                            nullptr, out, &expiry) == sp::SEC_E_OK;
}

// The data channel may hold the control channel's credentials: it never frees
// them, and while its context lives they outlast the control channel's hold,
// passing to the data channel, which frees them when it is done.
void FreeCredentials(FtpClient* client, int channel) {
    sp::CredHandle* cred = ChannelCredentials(client, channel);
    if (cred == nullptr) return;
    SecureChannel& ch = TlsChannel(client, channel);
    ch.credentials = nullptr;
    if (ch.sharedCredentials) {
        ch.sharedCredentials = 0;
        return;
    }
    SecureChannel& data = TlsChannel(client, kDataChannel);
    if (channel == kControlChannel && data.sharedCredentials && data.credentials == cred) {
        data.sharedCredentials = 0;
        if (data.context != nullptr) return;
        data.credentials = nullptr;
    }
    Sspi().FreeCredentialsHandle(cred);
    delete cred;
}

// A provider without ResumeSessionFrom resumes a session by itself, but only
// for a context made from the credentials that made the session, for the same
// target name: the data channel uses the control channel's.
bool ShareControlCredentials(FtpClient* client) {
    sp::CredHandle* control = ChannelCredentials(client, kControlChannel);
    if (State().resume != nullptr || control == nullptr) return false;
    FreeCredentials(client, kDataChannel);
    SecureChannel& data = TlsChannel(client, kDataChannel);
    data.credentials = control;
    data.sharedCredentials = 1;
    return true;
}

// Servers that require it refuse data connections that do not resume the
// control connection's session. Without a resumable session yet (no TLS 1.3
// ticket, or a server that issues none) the handshake is a full one.
void OfferControlSession(FtpClient* client, int channel) {
    // The session is tied to a credentials handle, so this has to run again whenever the data
    // channel gets new credentials, and after they are stored in the channel.
    sp::CtxtHandle* control = ChannelContext(client, kControlChannel);
    sp::CredHandle* credentials = ChannelCredentials(client, channel);
    if (channel == kDataChannel && control != nullptr && credentials != nullptr &&
        State().resume != nullptr)
        State().resume(credentials, control);
}

}  // namespace

int LoadSecurityProvider() {
    Binding& b = State();
    std::lock_guard<std::mutex> guard(b.lock);
    if (b.attempted) return b.ready ? 1 : FailZero(ERROR_FTP_SECURE_INITIALIZE);
    b.attempted = true;
    if (!BindProvider(b)) return FailZero(ERROR_FTP_SECURE_INITIALIZE);
    b.store = b.crypt.CertOpenSystemStoreA(0, "MY");
    if (b.store == nullptr) SetLastError(ERROR_FTP_SECURE_CREDENTIALS);
    b.ready = true;
    return 1;
}

void UnloadSecurityProvider() {
    Binding& b = State();
    std::lock_guard<std::mutex> guard(b.lock);
    // The store is closed first because CertCloseStore is itself an entry of the table cleared
    // below. Contexts and credentials of channels are freed through these tables too, so they have
    // to be released before unloading.
    if (b.store != nullptr) b.crypt.CertCloseStore(b.store, 0);
    b.store = nullptr;
    b.crypt = {};
    b.table = {};
    b.resume = nullptr;
    b.attempted = b.ready = false;
}

bool SecurityBindingAttempted() {
    return State().attempted;
}
bool SecurityReady() {
    return State().ready;
}
const sp::SecurityFunctionTableA& Sspi() {
    return State().table;
}
const CertificateFunctions& Crypt() {
    return State().crypt;
}
sp::HCERTSTORE PersonalStore() {
    return State().store;
}

int AcquireClientCredentials(FtpClient& record, int channel) {
    FtpClient* client = &record;
    if (!SecurityReady()) return FailZero(ERROR_FTP_SECURE_INITIALIZE);
    if (TlsOf(client) == nullptr) return 0;
    if (channel == kDataChannel && ShareControlCredentials(client)) return 1;
    FreeCredentials(client, channel);

    sp::SCHANNEL_CRED cred = Settings(client);
    auto* handle = new sp::CredHandle{};
    if (!Acquire(&cred, handle)) {
        delete handle;
        return FailZero(ERROR_FTP_SECURE_CREDENTIALS);
    }
    TlsChannel(client, channel).credentials = handle;
    OfferControlSession(client, channel);
    return 1;
}

int ChooseClientCertificate(FtpClient& record, int channel) {
    FtpClient* client = &record;
    if (!SecurityReady()) return FailZero(ERROR_FTP_SECURE_INITIALIZE);
    sp::CtxtHandle* context = ChannelContext(client, channel);
    if (context == nullptr || PersonalStore() == nullptr) return 0;

    sp::SecPkgContext_IssuerListInfoEx issuers{};
    if (Sspi().QueryContextAttributesA(context, sp::SECPKG_ATTR_ISSUER_LIST_EX, &issuers) !=
        sp::SEC_E_OK)
        return 0;
    sp::CERT_CHAIN_FIND_BY_ISSUER_PARA search{};
    search.cbSize = sizeof search;
    search.pszUsageIdentifier = sp::szOID_PKIX_KP_CLIENT_AUTH;
    search.cIssuer = issuers.cIssuers;
    search.rgIssuer = issuers.aIssuers;

    int chosen = 0;
    sp::PCCERT_CHAIN_CONTEXT chain = nullptr;
    while ((chain = Crypt().CertFindChainInStore(PersonalStore(), sp::X509_ASN_ENCODING, 0,
                                                 sp::CERT_CHAIN_FIND_BY_ISSUER, &search, chain)) !=
           nullptr) {
        sp::PCCERT_CONTEXT certificate = chain->rgpChain[0]->rgpElement[0]->pCertContext;
        sp::SCHANNEL_CRED cred = Settings(client);
        cred.cCreds = 1;
        cred.paCred = &certificate;
        auto* handle = new sp::CredHandle{};
        if (Acquire(&cred, handle)) {
            FreeCredentials(client, channel);
            TlsChannel(client, channel).credentials = handle;
            OfferControlSession(client, channel);
            chosen = 1;
            break;
        }
        delete handle;
    }
    if (chain != nullptr) Crypt().CertFreeCertificateChain(chain);
    if (issuers.aIssuers != nullptr) Sspi().FreeContextBuffer(issuers.aIssuers);
    return chosen;
}

int ReleaseSecurityContext(FtpClient& client, int channel) {
    if (!SecurityReady()) return 1;
    DropChannelContext(&client, channel);
    FreeCredentials(&client, channel);
    return 1;
}

void DropChannelContext(FtpClient* client, int channel) {
    if (client->tlsPart == nullptr) return;  // never had TLS
    SecureChannel& ch = TlsChannel(client, channel);
    if (auto* context = static_cast<sp::CtxtHandle*>(ch.context)) {
        Sspi().DeleteSecurityContext(context);
        delete context;
        ch.context = nullptr;
    }
    // A data connection's buffers go back with it; whatever plaintext or
    // ciphertext was left of a control connection goes too.
    if (channel == kDataChannel) FreeChannelBuffers(ch);
    if (ch.cipherBuffer != nullptr && ch.cipherCount > 0)
        platform::SecureZeroMemory(ch.cipherBuffer, ch.cipherCount);
    if (ch.plainBuffer != nullptr && ch.plainCount > 0)
        platform::SecureZeroMemory(ch.plainBuffer, ch.plainCount);
    ch.cipherCount = ch.plainCount = 0;
    ch.leftoverCiphertext = 0;
    ch.peerClosed = 0;
    ch.sendBroken = 0;
}

}  // namespace qnf
