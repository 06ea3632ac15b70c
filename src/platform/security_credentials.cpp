// Credentials: the protocol range, the client certificate and the session to
// resume. Contexts of the same protocol range share one OpenSSL context.
#include <openssl/ssl.h>
#include <strings.h>

#include <mutex>

#include "platform/security_internal.h"

namespace platform::security {
namespace {

using detail::Context;
using detail::Credentials;

// P-256 first: servers that accept nothing else would otherwise cost a
// HelloRetryRequest on every connection.
constexpr const char* kGroups = "P-256:X25519:P-384";

// Hands the client certificate to OpenSSL when the server asks for one. With
// none in the credentials the handshake pauses once, so that the caller can
// choose one (SEC_I_INCOMPLETE_CREDENTIALS); after that it goes on without.
int SupplyCertificate(SSL* ssl, void*) {
    auto* c = static_cast<Context*>(SSL_get_app_data(ssl));
    if (c == nullptr) return 1;
    const Credentials* cr = c->creds.get();
    if (cr != nullptr && cr->cert != nullptr && cr->key != nullptr) {
        if (SSL_use_certificate(ssl, cr->cert) != 1) return 0;
        if (SSL_use_PrivateKey(ssl, cr->key) != 1) return 0;
        if (cr->chain != nullptr && SSL_set1_chain(ssl, cr->chain) != 1) return 0;
        return 1;
    }
    if (!c->askedForCredentials) {
        c->askedForCredentials = true;
        return -1;
    }
    return 1;
}

SSL_CTX* MakeSharedContext(int minVersion, int maxVersion) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (ctx == nullptr) return nullptr;
    bool ok = SSL_CTX_set_min_proto_version(ctx, minVersion) == 1 &&
              SSL_CTX_set_max_proto_version(ctx, maxVersion) == 1 &&
              SSL_CTX_set1_groups_list(ctx, kGroups) == 1;
    if (!ok) {
        SSL_CTX_free(ctx);
        return nullptr;
    }
    // The caller validates the server's certificate itself (the chain and
    // policy functions), as with manual validation.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_options(ctx,
                        SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION | SSL_OP_CLEANSE_PLAINTEXT);
    SSL_CTX_set_cert_cb(ctx, &SupplyCertificate, nullptr);
    return ctx;
}

// One context per protocol range for the life of the process.
SSL_CTX* SharedContext(int minVersion, int maxVersion) {
    static std::mutex lock;
    static SSL_CTX* contexts[3] = {};
    int slot = minVersion == maxVersion ? (minVersion == TLS1_2_VERSION ? 1 : 2) : 0;
    std::lock_guard<std::mutex> guard(lock);
    if (contexts[slot] == nullptr) contexts[slot] = MakeSharedContext(minVersion, maxVersion);
    return contexts[slot];
}

bool KnownPackage(const char* name) {
    return name != nullptr && strcasecmp(name, UNISP_NAME_A) == 0;
}

// The client certificate of the credentials, with its key and chain.
SECURITY_STATUS TakeCertificate(Credentials& cr, PCCERT_CONTEXT cert) {
    detail::CertContext* impl = detail::Impl(cert);
    if (impl == nullptr || impl->key == nullptr) return SEC_E_NO_CREDENTIALS;
    X509_up_ref(impl->x509);
    cr.cert = impl->x509;
    EVP_PKEY_up_ref(impl->key);
    cr.key = impl->key;
    if (!impl->chain.empty()) {
        cr.chain = sk_X509_new_null();
        if (cr.chain == nullptr) return SEC_E_INSUFFICIENT_MEMORY;
        for (std::size_t index : impl->chain) {
            X509* x = impl->store->certs[index]->x509;
            X509_up_ref(x);
            if (sk_X509_push(cr.chain, x) == 0) {
                X509_free(x);
                return SEC_E_INSUFFICIENT_MEMORY;
            }
        }
    }
    return SEC_E_OK;
}

}  // namespace

SECURITY_STATUS AcquireCredentialsHandleA(const char*, const char* pszPackage, ULONG fCredentialUse,
                                          void*, void* pAuthData, SEC_GET_KEY_FN, void*,
                                          PCredHandle phCredential, TimeStamp* ptsExpiry) {
    if (phCredential == nullptr) return SEC_E_INVALID_HANDLE;
    if (!KnownPackage(pszPackage)) return SEC_E_SECPKG_NOT_FOUND;
    if ((fCredentialUse & SECPKG_CRED_OUTBOUND) == 0) return SEC_E_UNSUPPORTED_FUNCTION;
    const auto* cred = static_cast<const SCHANNEL_CRED*>(pAuthData);
    if (cred != nullptr && cred->dwVersion != SCHANNEL_CRED_VERSION)
        return SEC_E_UNKNOWN_CREDENTIALS;
    if (cred != nullptr && (cred->cCreds > 1 || (cred->cCreds == 1 && cred->paCred == nullptr)))
        return SEC_E_UNKNOWN_CREDENTIALS;

    ULONG protocols = cred != nullptr ? cred->grbitEnabledProtocols : 0;
    bool tls12 = (protocols & SP_PROT_TLS1_2_CLIENT) != 0;
    bool tls13 = (protocols & SP_PROT_TLS1_3_CLIENT) != 0;
    if (!tls12 && !tls13) tls12 = tls13 = true;
    int minVersion = tls12 ? TLS1_2_VERSION : TLS1_3_VERSION;
    int maxVersion = tls13 ? TLS1_3_VERSION : TLS1_2_VERSION;

    auto creds = std::make_shared<Credentials>();
    creds->ctx = SharedContext(minVersion, maxVersion);
    if (creds->ctx == nullptr) return SEC_E_INTERNAL_ERROR;
    if (cred != nullptr && cred->cCreds == 1) {
        SECURITY_STATUS status = TakeCertificate(*creds, cred->paCred[0]);
        if (status != SEC_E_OK) return status;
    }
    detail::RegisterCredentials(phCredential, std::move(creds));
    if (ptsExpiry != nullptr) *ptsExpiry = {0xFFFFFFFFu, 0x7FFFFFFF};
    return SEC_E_OK;
}

SECURITY_STATUS FreeCredentialsHandle(PCredHandle phCredential) {
    return detail::DropCredentials(phCredential) ? SEC_E_OK : SEC_E_INVALID_HANDLE;
}

SECURITY_STATUS ResumeSessionFrom(PCredHandle phCredential, PCtxtHandle source) {
    std::shared_ptr<Credentials> creds = detail::FindCredentials(phCredential);
    Context* from = detail::FindContext(source);
    if (creds == nullptr || from == nullptr) return SEC_E_INVALID_HANDLE;
    if (!from->established) return SEC_E_INCOMPLETE_MESSAGE;
    SSL_SESSION* session = SSL_get1_session(from->ssl);
    if (session == nullptr || SSL_SESSION_is_resumable(session) != 1) {
        SSL_SESSION_free(session);
        return SEC_E_INCOMPLETE_MESSAGE;
    }
    SSL_SESSION_free(creds->resume);
    creds->resume = session;
    return SEC_E_OK;
}

}  // namespace platform::security
