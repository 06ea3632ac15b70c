// The personal store: client certificates with their keys, read from a PEM
// file (its location is described in security_provider.h), and the searches
// in a store.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/security_internal.h"

namespace platform::security {
namespace {

using detail::CertContext;
using detail::CertStore;
using detail::Chain;

// Pairs the certificates of a PEM file with their private keys and hands out matches from the
// resulting store one at a time. Opening reads the whole file first, then assigns keys, then
// records chains as indices into the store's certs, so nothing may reorder or erase that vector
// afterwards. Both searches take the previous result, free it and carry on just behind it, so a
// caller passes each result back once and does not touch it again. The chain search considers only
// certificates that were given a key.
bool Set(const char* value) {
    return value != nullptr && *value != '\0';
}

// Returns a key the caller must free, or null for a block that is no key, is encrypted or does not
// parse. Encryption shows in the label or, in the traditional PEM form, in the header lines
// ("Proc-Type: 4,ENCRYPTED").
EVP_PKEY* ReadKey(const char* name, const char* header, const unsigned char* data, long length) {
    std::string label = name;
    // 11 is the length of "PRIVATE KEY". "RSA PRIVATE KEY" has 15 characters, so the comparison
    // starts at 4 and matches; a shorter label is turned away before the subtraction could wrap.
    bool isKey = label.size() >= 11 && label.compare(label.size() - 11, 11, "PRIVATE KEY") == 0;
    // A key that needs a pass phrase cannot be used without asking for one.
    if (!isKey || label == "ENCRYPTED PRIVATE KEY" || std::strstr(header, "ENCRYPTED") != nullptr)
        return nullptr;
    const unsigned char* p = data;
    return d2i_AutoPrivateKey(nullptr, &p, length);
}

// Reads every certificate and key in order; each key goes to the certificate
// it belongs to, the certificates after a keyed one form its chain.
void ReadPersonalFile(BIO* bio, CertStore* store) {
    // Keys wait here until the whole file is read, so a key may stand before or after its
    // certificate.
    std::vector<EVP_PKEY*> keys;
    for (;;) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long length = 0;
        // The end of the file and a malformed block both end the loop; what was read up to then is
        // kept.
        if (PEM_read_bio(bio, &name, &header, &data, &length) != 1) break;
        if (std::strcmp(name, "CERTIFICATE") == 0) {
            // d2i_X509 moves the pointer it is given, so it gets a copy: data must still point at
            // the start of the block when it is freed.
            const unsigned char* p = data;
            if (X509* x = d2i_X509(nullptr, &p, length)) {
                detail::AddToStore(store, x);
                X509_free(x);
            }
        } else if (EVP_PKEY* key = ReadKey(name, header, data, length)) {
            keys.push_back(key);
        }
        OPENSSL_free(name);
        OPENSSL_free(header);
        // The block may hold an unencrypted private key, so it is wiped before it is freed.
        OPENSSL_clear_free(data, static_cast<std::size_t>(length));
    }
    // Running out of PEM blocks leaves an error in OpenSSL's queue, where a later operation could
    // take it for its own. The key comparisons below leave errors too when they do not match,
    // hence the second clearing.
    ERR_clear_error();
    for (EVP_PKEY* key : keys) {
        // The first fitting certificate without a key takes it, so two certificates on the same
        // key need that key twice in the file.
        for (auto& cert : store->certs) {
            if (cert->key == nullptr && X509_check_private_key(cert->x509, key) == 1) {
                // The certificate gets a reference of its own, because the loop gives up its
                // reference below whether or not a match was found.
                EVP_PKEY_up_ref(key);
                cert->key = key;
                break;
            }
        }
        EVP_PKEY_free(key);
    }
    ERR_clear_error();
    // With the file order A, I1, B, I2 and keys for A and B, A's chain is {1} and B's is {3}.
    // Certificates ahead of the first keyed one join no chain.
    CertContext* owner = nullptr;
    for (std::size_t i = 0; i < store->certs.size(); ++i) {
        CertContext* cert = store->certs[i].get();
        if (cert->key != nullptr)
            owner = cert;
        else if (owner != nullptr)
            owner->chain.push_back(i);
    }
}

bool AllowsUsage(X509* x, const char* usage) {
    if (usage == nullptr || *usage == '\0') return true;
    auto* eku =
        static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(x, NID_ext_key_usage, nullptr, nullptr));
    if (eku == nullptr) return true;  // no restriction
    bool allowed = false;
    for (int i = 0; i < sk_ASN1_OBJECT_num(eku) && !allowed; ++i) {
        char text[80];
        // The last argument asks for the dotted number instead of a name, so usage has to be a
        // dotted OID as well. 2.5.29.37.0 is the X.509 entry that admits any usage.
        OBJ_obj2txt(text, sizeof text, sk_ASN1_OBJECT_value(eku, i), 1);
        allowed = std::strcmp(text, usage) == 0 || std::strcmp(text, "2.5.29.37.0") == 0;
    }
    EXTENDED_KEY_USAGE_free(eku);
    return allowed;
}

// Looks at the issuer of the certificate and of each chain member, so a list naming only a root
// still matches a certificate issued by an intermediate, provided the intermediate is in the
// chain. Names are compared byte for byte; an empty list accepts everything.
bool IssuedByOneOf(const CertContext& cert, const CERT_CHAIN_FIND_BY_ISSUER_PARA* para) {
    if (para == nullptr || para->cIssuer == 0) return true;
    std::vector<const CertContext*> chain{&cert};
    for (std::size_t index : cert.chain) chain.push_back(cert.store->certs[index].get());
    for (const CertContext* link : chain) {
        for (ULONG i = 0; i < para->cIssuer; ++i) {
            const CERT_NAME_BLOB& issuer = para->rgIssuer[i];
            if (issuer.cbData == link->issuer.size() && issuer.pbData != nullptr &&
                std::memcmp(issuer.pbData, link->issuer.data(), issuer.cbData) == 0)
                return true;
        }
    }
    return false;
}

bool ContainsText(const CERT_NAME_BLOB& name, const char* wanted) {
    if (wanted == nullptr) return true;
    // The system's CertNameToStrA takes the name as writable; it only reads it.
    auto* blob = const_cast<CERT_NAME_BLOB*>(&name);
    ULONG n = CertNameToStrA(X509_ASN_ENCODING, blob, CERT_X500_NAME_STR, nullptr, 0);
    std::string text(n, '\0');
    CertNameToStrA(X509_ASN_ENCODING, blob, CERT_X500_NAME_STR, text.data(), n);
    text.resize(n - 1);
    std::string needle = wanted;
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : needle) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.find(needle) != std::string::npos;
}

CertStore* StoreOf(HCERTSTORE handle) {
    auto* store = static_cast<CertStore*>(handle);
    return store != nullptr && store->magic == CertStore::kMagic ? store : nullptr;
}

}  // namespace

namespace detail {

// An empty variable counts as unset, and a relative XDG_CONFIG_HOME is passed over: "/cfg" gives
// "/cfg/qnfcli32/client-certs.pem", while "cfg" falls through to the home directory. The result is
// empty when no home directory is found either.
std::string PersonalStorePath() {
    if (const char* file = std::getenv("QNF_CLIENT_CERTS"); Set(file)) return file;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (Set(config) && config[0] == '/') return std::string(config) + "/qnfcli32/client-certs.pem";
    const char* home = std::getenv("HOME");
    if (!Set(home)) {
        const passwd* entry = getpwuid(getuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (!Set(home)) return {};
    return std::string(home) + "/.config/qnfcli32/client-certs.pem";
}

}  // namespace detail

// Names other than "MY", compared without regard to case, give a new store with nothing read into
// it. Null means that no name was given, no path was found or the file did not open.
HCERTSTORE CertOpenSystemStoreA(std::uintptr_t, const char* szSubsystemProtocol) {
    if (szSubsystemProtocol == nullptr) return nullptr;
    if (strcasecmp(szSubsystemProtocol, "MY") != 0) return detail::NewStore();
    std::string path = detail::PersonalStorePath();
    if (path.empty()) return nullptr;
    BIO* bio = BIO_new_file(path.c_str(), "r");
    if (bio == nullptr) {
        ERR_clear_error();
        return nullptr;
    }
    CertStore* store = detail::NewStore();
    ReadPersonalFile(bio, store);
    BIO_free(bio);
    return store;
}

PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE hCertStore, ULONG, ULONG, ULONG dwFindType,
                                          const void* pvFindPara, PCCERT_CONTEXT pPrevCertContext) {
    CertStore* store = StoreOf(hCertStore);
    std::size_t start = 0;
    if (pPrevCertContext != nullptr) {
        if (store != nullptr) {
            for (std::size_t i = 0; i < store->certs.size(); ++i)
                if (&store->certs[i]->pub == pPrevCertContext) start = i + 1;
        }
        // The previous context is freed even when the store handle is not valid, but after its
        // position was looked up by address.
        CertFreeCertificateContext(pPrevCertContext);
    }
    if (store == nullptr) return nullptr;
    const char* text = static_cast<const char*>(pvFindPara);
    for (std::size_t i = start; i < store->certs.size(); ++i) {
        CertContext* cert = store->certs[i].get();
        bool match =
            dwFindType == CERT_FIND_ANY ||
            (dwFindType == CERT_FIND_SUBJECT_STR_A && ContainsText(cert->info.Subject, text)) ||
            (dwFindType == CERT_FIND_ISSUER_STR_A && ContainsText(cert->info.Issuer, text));
        if (match) return detail::HandOut(cert);
    }
    return nullptr;
}

PCCERT_CHAIN_CONTEXT CertFindChainInStore(HCERTSTORE hCertStore, ULONG, ULONG, ULONG dwFindType,
                                          const void* pvFindPara,
                                          PCCERT_CHAIN_CONTEXT pPrevChainContext) {
    std::size_t start = 0;
    if (pPrevChainContext != nullptr) {
        // This cast undoes the &chain->pub returned below, so pub must stay at the very start of
        // Chain. The position is read before the chain is freed.
        auto* previous = reinterpret_cast<const Chain*>(pPrevChainContext);
        if (previous->magic == Chain::kMagic) start = previous->position + 1;
        CertFreeCertificateChain(pPrevChainContext);
    }
    CertStore* store = StoreOf(hCertStore);
    if (store == nullptr || dwFindType != CERT_CHAIN_FIND_BY_ISSUER) return nullptr;
    const auto* para = static_cast<const CERT_CHAIN_FIND_BY_ISSUER_PARA*>(pvFindPara);
    for (std::size_t i = start; i < store->certs.size(); ++i) {
        CertContext* cert = store->certs[i].get();
        if (cert->key == nullptr) continue;
        if (!AllowsUsage(cert->x509, para != nullptr ? para->pszUsageIdentifier : nullptr))
            continue;
        if (!IssuedByOneOf(*cert, para)) continue;
        // The callback comes last, so it is asked only about certificates that passed the key,
        // usage and issuer tests; returning 0 skips the certificate.
        if (para != nullptr && para->pfnFindCallback != nullptr &&
            !para->pfnFindCallback(&cert->pub, para->pvFindArg))
            continue;
        auto chain = std::make_unique<Chain>();
        chain->position = i;
        // The certificate itself is element 0, followed by its chain in file order.
        chain->held.push_back(detail::HandOut(cert));
        for (std::size_t index : cert->chain)
            chain->held.push_back(detail::HandOut(store->certs[index].get()));
        chain->elements.resize(chain->held.size());
        for (std::size_t k = 0; k < chain->held.size(); ++k)
            chain->elements[k].pCertContext = chain->held[k];
        detail::Seal(*chain);
        // Ownership passes to the caller, who gives the chain back through
        // CertFreeCertificateChain or as the previous result of the next search.
        return &chain.release()->pub;
    }
    return nullptr;
}

}  // namespace platform::security
