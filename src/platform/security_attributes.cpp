// What a context tells about itself: stream sizes, the negotiated suite, the
// server's certificate, the issuers it accepts client certificates from, and
// its session.
#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <cstring>

#include "platform/security_internal.h"

namespace platform::security {
namespace {

using detail::Context;

// Maps OpenSSL's version number to the client-side protocol flag; a version not listed gives 0.
ULONG ProtocolBit(int version) {
    switch (version) {
        case TLS1_3_VERSION:
            return SP_PROT_TLS1_3_CLIENT;
        case TLS1_2_VERSION:
            return SP_PROT_TLS1_2_CLIENT;
        case TLS1_1_VERSION:
            return SP_PROT_TLS1_1_CLIENT;
        case TLS1_VERSION:
            return SP_PROT_TLS1_CLIENT;
        default:
            return 0;
    }
}

// The algorithm and key length decide, not the mode: AES-128 in GCM, CCM or CBC gives CALG_AES_128
// each time. A cipher not listed gives 0.
ALG_ID CipherId(int nid) {
    switch (nid) {
        case NID_aes_128_gcm:
        case NID_aes_128_ccm:
        case NID_aes_128_cbc:
            return CALG_AES_128;
        case NID_aes_256_gcm:
        case NID_aes_256_ccm:
        case NID_aes_256_cbc:
            return CALG_AES_256;
        case NID_chacha20_poly1305:
            return CALG_CHACHA20_QNF;
        case NID_des_ede3_cbc:
            return CALG_3DES;
        default:
            return 0;
    }
}

ALG_ID HashId(int nid) {
    switch (nid) {
        case NID_md5:
            return CALG_MD5;
        case NID_sha1:
            return CALG_SHA1;
        case NID_sha256:
            return CALG_SHA_256;
        case NID_sha384:
            return CALG_SHA_384;
        case NID_sha512:
            return CALG_SHA_512;
        default:
            return 0;
    }
}

// Tells the finite-field Diffie-Hellman groups from the elliptic-curve ones, which ExchangeId
// needs where the suite does not name its key exchange.
bool IsFiniteFieldGroup(int nid) {
    return nid == NID_ffdhe2048 || nid == NID_ffdhe3072 || nid == NID_ffdhe4096 ||
           nid == NID_ffdhe6144 || nid == NID_ffdhe8192;
}

// Up to TLS 1.2 the suite fixes the key exchange. A TLS 1.3 suite reports NID_kx_any, so there the
// negotiated group decides: ffdhe3072 gives CALG_DH_EPHEM, X25519 gives CALG_ECDH_EPHEM.
ALG_ID ExchangeId(SSL* ssl, const SSL_CIPHER* cipher) {
    switch (SSL_CIPHER_get_kx_nid(cipher)) {
        case NID_kx_ecdhe:
        case NID_kx_ecdhe_psk:
            return CALG_ECDH_EPHEM;
        case NID_kx_dhe:
        case NID_kx_dhe_psk:
            return CALG_DH_EPHEM;
        case NID_kx_rsa:
        case NID_kx_rsa_psk:
            return CALG_RSA_KEYX;
        case NID_kx_any:  // TLS 1.3: the group tells
            return IsFiniteFieldGroup(SSL_get_negotiated_group(ssl)) ? CALG_DH_EPHEM
                                                                     : CALG_ECDH_EPHEM;
        default:
            return 0;
    }
}

SECURITY_STATUS ConnectionInfo(Context& c, SecPkgContext_ConnectionInfo* info) {
    const SSL_CIPHER* cipher = SSL_get_current_cipher(c.ssl);
    // OpenSSL has no current cipher until a suite has been negotiated.
    if (cipher == nullptr) return SEC_E_INVALID_HANDLE;
    *info = {};
    info->dwProtocol = ProtocolBit(SSL_version(c.ssl));
    info->aiCipher = CipherId(SSL_CIPHER_get_cipher_nid(cipher));
    // This is the effective strength, not the key length: 3DES counts as 112 bits, not 168.
    info->dwCipherStrength = static_cast<ULONG>(SSL_CIPHER_get_bits(cipher, nullptr));
    // AEAD suites have no MAC: report the suite's hash.
    const EVP_MD* md = nullptr;
    // An AES-GCM suite such as TLS_AES_128_GCM_SHA256 yields NID_undef here, so the handshake
    // digest is used, giving CALG_SHA_256. A CBC suite with HMAC-SHA1 yields NID_sha1 directly.
    int macNid = SSL_CIPHER_get_digest_nid(cipher);
    if (macNid != NID_undef)
        md = EVP_get_digestbynid(macNid);
    else
        md = SSL_CIPHER_get_handshake_digest(cipher);
    if (md != nullptr) {
        info->aiHash = HashId(EVP_MD_get_type(md));
        // The digest size comes in bytes: 48 for SHA-384, reported as 384 bits.
        info->dwHashStrength = static_cast<ULONG>(EVP_MD_get_size(md) * 8);
    }
    info->aiExch = ExchangeId(c.ssl, cipher);
    EVP_PKEY* peerKey = nullptr;
    // The call hands over a reference of its own, which is freed below. With plain RSA key
    // exchange there is no temporary key, and dwExchStrength stays 0 from the clearing above.
    if (SSL_get_peer_tmp_key(c.ssl, &peerKey) == 1 && peerKey != nullptr) {
        info->dwExchStrength = static_cast<ULONG>(EVP_PKEY_get_bits(peerKey));
        EVP_PKEY_free(peerKey);
    }
    return SEC_E_OK;
}

// On success the caller owns one reference to the certificate and gives it back with
// CertFreeCertificateContext. On failure the output is null.
SECURITY_STATUS RemoteCertificate(Context& c, PCCERT_CONTEXT* out) {
    *out = nullptr;
    // A borrowed pointer: AddToStore takes its own reference, so nothing is freed here.
    X509* leaf = SSL_get0_peer_certificate(c.ssl);
    if (leaf == nullptr) return SEC_E_NO_CREDENTIALS;
    // The certificate's store holds what the server sent, for chain building.
    detail::CertStore* store = detail::NewStore();
    // The pointer stays good while more certificates are added, because the store holds each one
    // in its own heap object.
    detail::CertContext* leafContext = detail::AddToStore(store, leaf);
    STACK_OF(X509)* sent = SSL_get_peer_cert_chain(c.ssl);
    for (int i = 0; sent != nullptr && i < sk_X509_num(sent); ++i) {
        X509* x = sk_X509_value(sent, i);
        // On the client side the list from OpenSSL includes the leaf, which is already in the
        // store, so it is left out here.
        if (X509_cmp(x, leaf) != 0) detail::AddToStore(store, x);
    }
    if (leafContext == nullptr) {
        detail::ReleaseStore(store);
        return SEC_E_INSUFFICIENT_MEMORY;
    }
    *out = detail::HandOut(leafContext);
    detail::ReleaseStore(store);  // now kept alive by the certificate alone
    return SEC_E_OK;
}

// Lists the names the server sent as acceptable issuers. No names is a success with a null array
// and a count of 0.
SECURITY_STATUS IssuerList(Context& c, SecPkgContext_IssuerListInfoEx* list) {
    *list = {nullptr, 0};
    const STACK_OF(X509_NAME)* names = SSL_get0_peer_CA_list(c.ssl);
    int count = names != nullptr ? sk_X509_NAME_num(names) : 0;
    if (count <= 0) return SEC_E_OK;
    std::size_t bytes = sizeof(CERT_NAME_BLOB) * static_cast<std::size_t>(count);
    for (int i = 0; i < count; ++i) {
        // With a null output the encoder only measures. For three names of 40, 50 and 60 bytes and
        // 16-byte array entries, the block comes to 48 + 150 = 198 bytes.
        int n = i2d_X509_NAME(sk_X509_NAME_value(names, i), nullptr);
        if (n < 0) return SEC_E_INTERNAL_ERROR;
        bytes += static_cast<std::size_t>(n);
    }
    // One block: the array, then the encoded names.
    auto* block = static_cast<std::uint8_t*>(std::malloc(bytes));
    if (block == nullptr) return SEC_E_INSUFFICIENT_MEMORY;
    auto* blobs = reinterpret_cast<CERT_NAME_BLOB*>(block);
    std::uint8_t* next = block + sizeof(CERT_NAME_BLOB) * static_cast<std::size_t>(count);
    for (int i = 0; i < count; ++i) {
        blobs[i].pbData = next;
        // The encoder moves next past the bytes it wrote, so the following name starts right
        // behind; that is why pbData is stored before this call.
        int n = i2d_X509_NAME(sk_X509_NAME_value(names, i), &next);
        blobs[i].cbData = static_cast<ULONG>(n);
    }
    *list = {blobs, static_cast<ULONG>(count)};
    return SEC_E_OK;
}

}  // namespace

// The attribute decides what type pBuffer must point to; nothing checks that the caller's buffer
// fits.
SECURITY_STATUS QueryContextAttributesA(PCtxtHandle phContext, ULONG ulAttribute, void* pBuffer) {
    Context* c = detail::FindContext(phContext);
    if (c == nullptr) return SEC_E_INVALID_HANDLE;
    if (pBuffer == nullptr) return SEC_E_INVALID_TOKEN;
    switch (ulAttribute) {
        case SECPKG_ATTR_STREAM_SIZES:
            // The stream sizes and the connection facts are given out only once the handshake is
            // complete.
            if (!c->established) return SEC_E_INVALID_HANDLE;
            *static_cast<SecPkgContext_StreamSizes*>(pBuffer) = c->sizes;
            return SEC_E_OK;
        case SECPKG_ATTR_CONNECTION_INFO:
            if (!c->established) return SEC_E_INVALID_HANDLE;
            return ConnectionInfo(*c, static_cast<SecPkgContext_ConnectionInfo*>(pBuffer));
        case SECPKG_ATTR_REMOTE_CERT_CONTEXT:
            // Not tied to an established context, and neither is the issuer list: both can be
            // asked for during the handshake. Before a certificate has arrived the answer is
            // SEC_E_NO_CREDENTIALS.
            return RemoteCertificate(*c, static_cast<PCCERT_CONTEXT*>(pBuffer));
        case SECPKG_ATTR_ISSUER_LIST_EX:
            return IssuerList(*c, static_cast<SecPkgContext_IssuerListInfoEx*>(pBuffer));
        case SECPKG_ATTR_SESSION_STATE_QNF: {
            // Succeeds before the handshake is complete too, with both flags false.
            auto* state = static_cast<SecPkgContext_SessionState*>(pBuffer);
            SSL_SESSION* session = SSL_get_session(c->ssl);
            state->fResumable =
                c->established && session != nullptr && SSL_SESSION_is_resumable(session) == 1;
            state->fReused = c->established && SSL_session_reused(c->ssl) == 1;
            return SEC_E_OK;
        }
        default:
            return SEC_E_UNSUPPORTED_FUNCTION;
    }
}

}  // namespace platform::security
