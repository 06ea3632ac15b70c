// Chain building against the trusted roots, and the base and SSL policies.
#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/security_internal.h"

namespace platform::security {
namespace {

using detail::Chain;

// OpenSSL's default trust, loaded once and again whenever SSL_CERT_FILE or
// SSL_CERT_DIR changes.
class TrustedRoots {
  public:
    // Hands out a counted reference that the caller drops with X509_STORE_free. A chain being
    // built therefore keeps its store even if another thread replaces store_ meanwhile. Null when
    // no store can be made.
    X509_STORE* Get() {
        std::lock_guard<std::mutex> guard(lock_);
        std::string key = Setting(X509_get_default_cert_file_env()) + '\n' +
                          Setting(X509_get_default_cert_dir_env());
        if (store_ == nullptr || key != key_) {
            X509_STORE* fresh = X509_STORE_new();
            if (fresh == nullptr) return nullptr;
            X509_STORE_set_default_paths(fresh);
            ERR_clear_error();  // a missing default file is not an error here
            // The old store goes only after the new one exists, so a failed allocation above
            // leaves the cached one in place.
            X509_STORE_free(store_);
            store_ = fresh;
            key_ = key;
        }
        X509_STORE_up_ref(store_);
        return store_;
    }

  private:
    static std::string Setting(const char* name) {
        const char* value = std::getenv(name);
        // The leading "=" keeps a variable that is set but empty apart from one that is not set.
        return value != nullptr ? std::string("=") + value : std::string();
    }
    std::mutex lock_;
    X509_STORE* store_ = nullptr;
    std::string key_;
};

TrustedRoots& Roots() {
    static TrustedRoots* roots = new TrustedRoots;  // lives as long as the process
    return *roots;
}

// Verification callback that gathers error and depth pairs. Slot 0 of the context's extra data
// holds the address of the chain's error list, put there by CertGetCertificateChain.
int RecordError(int ok, X509_STORE_CTX* ctx) {
    if (!ok) {
        auto* errors =
            static_cast<std::vector<std::pair<int, int>>*>(X509_STORE_CTX_get_ex_data(ctx, 0));
        errors->emplace_back(X509_STORE_CTX_get_error(ctx), X509_STORE_CTX_get_error_depth(ctx));
    }
    return 1;  // go on, so that every fault of the chain is known
}

// Folds OpenSSL's many error codes into the few status bits of a chain element. An error not
// listed still sets a bit, so no recorded fault passes unnoticed.
ULONG TrustBit(int error) {
    switch (error) {
        case X509_V_ERR_CERT_NOT_YET_VALID:
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
        case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
            return CERT_TRUST_IS_NOT_TIME_VALID;
        case X509_V_ERR_CERT_REVOKED:
            return CERT_TRUST_IS_REVOKED;
        case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
        case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
            return CERT_TRUST_IS_NOT_SIGNATURE_VALID;
        case X509_V_ERR_INVALID_PURPOSE:
        case X509_V_ERR_CERT_REJECTED:
            return CERT_TRUST_IS_NOT_VALID_FOR_USAGE;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_CERT_UNTRUSTED:
            return CERT_TRUST_IS_UNTRUSTED_ROOT;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return CERT_TRUST_IS_PARTIAL_CHAIN;
        case X509_V_ERR_INVALID_CA:
        case X509_V_ERR_PATH_LENGTH_EXCEEDED:
        case X509_V_ERR_INVALID_NON_CA:
            return CERT_TRUST_INVALID_BASIC_CONSTRAINTS;
        default:
            return CERT_TRUST_INVALID_EXTENSION;
    }
}

// A policy error and its rank: the lowest rank is reported.
struct Fault {
    ULONG error;
    int rank;
};

// Turns one recorded error into a policy error, or into {0, 99} when the caller's flags waive it.
// An expired certificate under an unknown root reports CERT_E_UNTRUSTEDROOT, rank 1 before 5; with
// the unknown root waived it reports CERT_E_EXPIRED. Signature and constraint faults have no
// waiver.
Fault PolicyFault(int x509Error, ULONG ignore) {
    switch (TrustBit(x509Error)) {
        case CERT_TRUST_IS_NOT_SIGNATURE_VALID:
            return {TRUST_E_CERT_SIGNATURE, 0};
        case CERT_TRUST_IS_UNTRUSTED_ROOT:
        case CERT_TRUST_IS_PARTIAL_CHAIN:
            if (ignore & SECURITY_FLAG_IGNORE_UNKNOWN_CA) return {0, 99};
            return {CERT_E_UNTRUSTEDROOT, 1};
        case CERT_TRUST_IS_REVOKED:
            if (ignore & SECURITY_FLAG_IGNORE_REVOCATION) return {0, 99};
            return {CERT_E_REVOKED, 2};
        case CERT_TRUST_INVALID_BASIC_CONSTRAINTS:
            // TrustBit gives one bit for all constraint faults, so the original error has to tell
            // a path that is too long from a wrong role.
            return {
                x509Error == X509_V_ERR_PATH_LENGTH_EXCEEDED ? CERT_E_PATHLENCONST : CERT_E_ROLE,
                3};
        case CERT_TRUST_IS_NOT_VALID_FOR_USAGE:
            if (ignore & SECURITY_FLAG_IGNORE_WRONG_USAGE) return {0, 99};
            return {CERT_E_WRONG_USAGE, 4};
        case CERT_TRUST_IS_NOT_TIME_VALID:
            if (ignore & SECURITY_FLAG_IGNORE_CERT_DATE_INVALID) return {0, 99};
            return {CERT_E_EXPIRED, 5};
        default:
            return {CERT_E_CHAINING, 6};
    }
}

// Converts UTF-16 to UTF-8; null gives an empty string. Reading text[1] stays within the string,
// since text[0] is not the terminator.
std::string Utf8(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        char32_t c = *text;
        if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F
            // 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00);
            // Steps over the second half of the pair; the loop itself steps over the first.
            ++text;
        } else if (c >= 0xD800 && c < 0xE000) {
            // Half of a pair on its own has no UTF-8 form and becomes the replacement character.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // The lead byte takes the upper bits and each following byte six more: U+00E9 becomes
            // C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// RFC 6125: an IP address matches only an IP address name; a host name the
// DNS names (the common name only when there are none), a wildcard only as
// the whole left-most label.
bool NameMatches(X509* leaf, std::string name) {
    // A fully qualified name may end in a dot, which names in certificates do not carry.
    if (!name.empty() && name.back() == '.') name.pop_back();
    // Strips the brackets that URLs put round an IPv6 address: [::1] becomes ::1.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    // Used only to find out whether the name is an address; the 16 bytes have room for IPv6.
    unsigned char scratch[16];
    if (inet_pton(AF_INET, name.c_str(), scratch) == 1 ||
        inet_pton(AF_INET6, name.c_str(), scratch) == 1)
        return X509_check_ip_asc(leaf, name.c_str(), 0) == 1;
    return X509_check_host(leaf, name.data(), name.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS,
                           nullptr) == 1;
}

// Callers hold the address of Chain::pub, so the cast back needs that member at the start of
// Chain. Null for a null pointer or a wrong mark.
Chain* ChainOf(PCCERT_CHAIN_CONTEXT context) {
    auto* chain = reinterpret_cast<Chain*>(const_cast<CERT_CHAIN_CONTEXT*>(context));
    return chain != nullptr && chain->magic == Chain::kMagic ? chain : nullptr;
}

}  // namespace

namespace detail {

// Links the public view together: pub leads to simplePtr, then simple, then elementPtrs and the
// elements. Each level above the elements carries the union of their error bits. Call it once
// elements and their status are final, since growing the vector would leave the pointers dangling.
void Seal(Chain& chain) {
    ULONG overall = 0;
    chain.elementPtrs.clear();
    for (CERT_CHAIN_ELEMENT& element : chain.elements) {
        element.cbSize = sizeof element;
        overall |= element.TrustStatus.dwErrorStatus;
        chain.elementPtrs.push_back(&element);
    }
    chain.simple.cbSize = sizeof chain.simple;
    chain.simple.TrustStatus = {overall, 0};
    chain.simple.cElement = static_cast<ULONG>(chain.elements.size());
    chain.simple.rgpElement = chain.elementPtrs.data();
    chain.simplePtr = &chain.simple;
    chain.pub.cbSize = sizeof chain.pub;
    chain.pub.TrustStatus = {overall, 0};
    // There is always exactly one simple chain.
    chain.pub.cChain = 1;
    chain.pub.rgpChain = &chain.simplePtr;
}

}  // namespace detail

// Builds the chain and records its faults without judging them: a bad chain still returns 1, with
// the faults in its status bits, and CertVerifyCertificateChainPolicy gives the verdict. It
// returns 0 for bad arguments or when verification could not run. The engine, the parameters and
// the flags are ignored.
int CertGetCertificateChain(HCERTCHAINENGINE, PCCERT_CONTEXT pCertContext, const FILETIME* pTime,
                            HCERTSTORE hAdditionalStore, const CERT_CHAIN_PARA*, ULONG, void*,
                            PCCERT_CHAIN_CONTEXT* ppChainContext) {
    if (ppChainContext == nullptr) return 0;
    *ppChainContext = nullptr;
    detail::CertContext* leaf = detail::Impl(pCertContext);
    if (leaf == nullptr) return 0;
    auto* extra = static_cast<detail::CertStore*>(hAdditionalStore);
    if (extra != nullptr && extra->magic != detail::CertStore::kMagic) return 0;

    X509_STORE* roots = Roots().Get();
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    auto chain = std::make_unique<Chain>();
    bool ran = false;
    if (roots != nullptr && untrusted != nullptr && ctx != nullptr) {
        // Certificates from the additional store only help to find a path; they do not become
        // trusted. The stack borrows the pointers, so sk_X509_free below releases just the stack.
        for (std::size_t i = 0; extra != nullptr && i < extra->certs.size(); ++i)
            sk_X509_push(untrusted, extra->certs[i]->x509);
        if (X509_STORE_CTX_init(ctx, roots, leaf->x509, untrusted) == 1) {
            // Has to follow the initialisation, which resets the context, and precede the
            // verification, which calls RecordError.
            X509_STORE_CTX_set_ex_data(ctx, 0, &chain->errors);
            X509_STORE_CTX_set_verify_cb(ctx, &RecordError);
            // The reverse of ToFileTime: 116444736000000000 ticks come back as Unix time 0.
            // Without pTime OpenSSL checks against the current time.
            if (pTime != nullptr) {
                unsigned long long ticks =
                    (static_cast<unsigned long long>(pTime->dwHighDateTime) << 32) |
                    pTime->dwLowDateTime;
                X509_STORE_CTX_set_time(ctx, 0,
                                        static_cast<time_t>(ticks / 10000000ULL) - 11644473600LL);
            }
            // RecordError lets every fault pass, so a negative result means that verification
            // itself could not be carried out.
            ran = X509_verify_cert(ctx) >= 0;
        }
    }
    if (ran) {
        STACK_OF(X509)* built = X509_STORE_CTX_get0_chain(ctx);
        int count = built != nullptr ? sk_X509_num(built) : 0;
        // At least one element, so that the leaf has a place even when OpenSSL built nothing.
        chain->elements.resize(static_cast<std::size_t>(std::max(count, 1)));
        // Each entry in held is a counted reference that CertFreeCertificateChain gives back.
        chain->held.push_back(detail::HandOut(leaf));
        chain->elements[0].pCertContext = chain->held.back();
        for (int i = 1; i < count; ++i) {
            X509* x = sk_X509_value(built, i);
            detail::CertContext* found = nullptr;
            // Prefers the caller's own copy of the certificate. One that is not there, such as a
            // root from the trusted store, is added to a store belonging to the chain.
            for (std::size_t j = 0; extra != nullptr && j < extra->certs.size() && !found; ++j)
                if (X509_cmp(extra->certs[j]->x509, x) == 0) found = extra->certs[j].get();
            if (found == nullptr) {
                if (chain->own == nullptr) chain->own = detail::NewStore();
                found = detail::AddToStore(chain->own, x);
            }
            if (found != nullptr) {
                chain->held.push_back(detail::HandOut(found));
                chain->elements[static_cast<std::size_t>(i)].pCertContext = chain->held.back();
            }
        }
        for (auto [error, depth] : chain->errors) {
            // Depth 0 is the leaf, as is element 0. The limits keep the index in range: depth 3 in
            // a chain of two elements marks element 1.
            std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(std::max(depth, 0)),
                                                   chain->elements.size() - 1);
            chain->elements[at].TrustStatus.dwErrorStatus |= TrustBit(error);
        }
        // Comes after the error bits are set, because it sums them up.
        detail::Seal(*chain);
    }
    // Runs on success and failure alike, as these functions accept null. The built list belongs to
    // ctx, so it must not be used after this.
    X509_STORE_CTX_free(ctx);
    sk_X509_free(untrusted);
    X509_STORE_free(roots);
    ERR_clear_error();
    // The unique_ptr deletes the chain here; held and own are still empty, as they are filled only
    // after a completed run.
    if (!ran) return 0;
    *ppChainContext = &chain.release()->pub;
    return 1;
}

void CertFreeCertificateChain(PCCERT_CHAIN_CONTEXT pChainContext) {
    Chain* chain = ChainOf(pChainContext);
    if (chain == nullptr) return;
    for (PCCERT_CONTEXT cert : chain->held) CertFreeCertificateContext(cert);
    // The chain's claim on its own store, apart from the references in held; null when no such
    // store was needed.
    detail::ReleaseStore(chain->own);
    chain->magic = 0;
    delete chain;
}

// A result of 1 says only that the policy was evaluated; the verdict is in dwError, where 0 means
// no fault. An unknown policy or chain returns 0 and leaves the status untouched.
int CertVerifyCertificateChainPolicy(std::uintptr_t pszPolicyOID,
                                     PCCERT_CHAIN_CONTEXT pChainContext,
                                     const CERT_CHAIN_POLICY_PARA* pPolicyPara,
                                     CERT_CHAIN_POLICY_STATUS* pPolicyStatus) {
    Chain* chain = ChainOf(pChainContext);
    if (chain == nullptr || pPolicyStatus == nullptr) return 0;
    if (pszPolicyOID != CERT_CHAIN_POLICY_BASE && pszPolicyOID != CERT_CHAIN_POLICY_SSL) return 0;
    const SSL_EXTRA_CERT_CHAIN_POLICY_PARA* ssl = nullptr;
    if (pszPolicyOID == CERT_CHAIN_POLICY_SSL && pPolicyPara != nullptr)
        ssl = static_cast<const SSL_EXTRA_CERT_CHAIN_POLICY_PARA*>(pPolicyPara->pvExtraPolicyPara);
    ULONG ignore = ssl != nullptr ? ssl->fdwChecks : 0;

    Fault worst{0, 99};
    int at = -1;
    for (auto [error, depth] : chain->errors) {
        Fault fault = PolicyFault(error, ignore);
        // The strict comparison keeps the first recorded of several faults with the same rank.
        if (fault.error != 0 && fault.rank < worst.rank) {
            worst = fault;
            at = depth;
        }
    }
    detail::CertContext* leaf = detail::Impl(chain->elements[0].pCertContext);
    if (pszPolicyOID == CERT_CHAIN_POLICY_SSL && leaf != nullptr) {
        // Without SSL parameters the certificate is taken to be a server's.
        bool server = ssl == nullptr || ssl->dwAuthType != AUTHTYPE_CLIENT;
        int purpose = server ? X509_PURPOSE_SSL_SERVER : X509_PURPOSE_SSL_CLIENT;
        // Wrong usage has rank 4, so the check matters only when nothing that serious was found;
        // it may still displace an expired date, rank 5.
        if (worst.rank > 4 && !(ignore & SECURITY_FLAG_IGNORE_WRONG_USAGE) &&
            X509_check_purpose(leaf->x509, purpose, 0) != 1) {
            worst = {CERT_E_WRONG_USAGE, 4};
            at = 0;
        }
        // The name is compared last and only if no other fault remains, so a mismatch never hides
        // another error. It applies to servers, and only when the caller gives a name.
        if (worst.error == 0 && server && ssl != nullptr && ssl->pwszServerName != nullptr &&
            !(ignore & SECURITY_FLAG_IGNORE_CERT_CN_INVALID) &&
            !NameMatches(leaf->x509, Utf8(ssl->pwszServerName))) {
            worst = {CERT_E_CN_NO_MATCH, 7};
            at = 0;
        }
    }
    ERR_clear_error();
    pPolicyStatus->dwError = worst.error;
    // The chain index is 0 because there is just one simple chain; -1 in both fields means that no
    // fault is reported.
    pPolicyStatus->lChainIndex = worst.error != 0 ? 0 : -1;
    pPolicyStatus->lElementIndex = worst.error != 0 ? at : -1;
    return 1;
}

}  // namespace platform::security
