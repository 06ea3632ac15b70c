// A throw-away PKI made with OpenSSL for tests: keys, certificates signed by a test CA, PEM
// and DER forms, and a CA that SSL_CERT_FILE trusts while it lives.
#pragma once

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/trusted_ca.h"

namespace qnf::test {

using Bytes = std::vector<std::uint8_t>;

struct KeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
    void operator()(X509* x) const { X509_free(x); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

// The returned Key owns the new key, and is null if OpenSSL fails to make one.
inline Key NewKey() {
    return Key(EVP_EC_gen("P-256"));
}

struct CertProfile {
    std::vector<std::pair<std::string, std::string>> subject;  // e.g. {"CN", "Test CA"}
    std::string sans;                                          // e.g. "DNS:localhost,IP:127.0.0.1"
    bool ca = false;
    // An hour back by default, so that a new certificate is valid at once even if clocks differ a
    // little.
    long notBefore = -3600;  // seconds from now
    // Also counted from now, one day by default; a negative value such as -60 makes a certificate
    // that expired a minute ago.
    long notAfter = 86400;
    // When set, an absolute time that replaces notBefore; notAfter stays relative to now.
    std::optional<time_t> fixedNotBefore;
    std::string extendedUsage;  // e.g. "serverAuth"
};

inline CertProfile Profile(std::vector<std::pair<std::string, std::string>> subject,
                           std::string sans = "", bool ca = false) {
    CertProfile profile;
    profile.subject = std::move(subject);
    profile.sans = std::move(sans);
    profile.ca = ca;
    return profile;
}

// Returns void because ASSERT_NE needs that; a failed assertion leaves this function only, and
// MakeCert carries on.
inline void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    ASSERT_NE(ext, nullptr);
    // X509_add_ext stores a copy, so the extension made here still has to be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Signed by issuer/issuerKey, or self-signed when they are null.
inline Cert MakeCert(const CertProfile& profile, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
    // Gives each certificate of the process its own serial number, the first being 1001.
    static long serial = 1000;
    Cert cert(X509_new());
    // The field counts from zero: 2 means X.509 version 3, the version that has extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), ++serial);
    if (profile.fixedNotBefore)
        ASN1_TIME_set(X509_getm_notBefore(cert.get()), *profile.fixedNotBefore);
    else
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), profile.notBefore);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), profile.notAfter);
    X509_NAME* name = X509_get_subject_name(cert.get());
    for (const auto& [field, value] : profile.subject)
        X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                   0);
    // A self-signed certificate takes its own subject as issuer, so the subject entries must be
    // complete by now.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(cert.get(), key);
    X509* signer = issuer ? issuer : cert.get();
    AddExtension(cert.get(), signer, NID_basic_constraints,
                 profile.ca ? "critical,CA:TRUE" : "CA:FALSE");
    // "hash" is computed from the certificate's public key, so this must come after
    // X509_set_pubkey.
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (profile.ca) AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    if (!profile.sans.empty()) AddExtension(cert.get(), signer, NID_subject_alt_name, profile.sans);
    if (!profile.extendedUsage.empty())
        AddExtension(cert.get(), signer, NID_ext_key_usage, profile.extendedUsage);
    // Signing comes last because the signature covers all fields and extensions set above. Pass
    // issuer and issuerKey together or leave both null, or the issuer name will not match the key
    // that signed.
    X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

inline std::string Pem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    // The data pointer leads into memory that the BIO owns, so the text is copied before BIO_free.
    std::string out(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return out;
}

inline std::string Pem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    // With no cipher given, the private key is written unencrypted.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return out;
}

inline Bytes NameDer(X509* cert, bool subject = true) {
    X509_NAME* name = subject ? X509_get_subject_name(cert) : X509_get_issuer_name(cert);
    Bytes out(static_cast<std::size_t>(i2d_X509_NAME(name, nullptr)));
    unsigned char* p = out.data();
    i2d_X509_NAME(name, &p);
    return out;
}

// The names of a loopback server's certificate. Wine's SSL policy compares the server name
// with the certificate's DNS names only, never with its IP addresses (Windows does both):
// under Wine the address is a DNS name as well, so that the tests reach what lies behind.
#ifdef _WIN32
inline constexpr const char* kLoopbackNames = "DNS:localhost,IP:127.0.0.1,DNS:127.0.0.1";
#else
inline constexpr const char* kLoopbackNames = "DNS:localhost,IP:127.0.0.1";
#endif

// Sets an environment variable for the life of the object.
class EnvVar {
  public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        SetEnvironment(name, value);
    }
    ~EnvVar() { SetEnvironment(name_.c_str(), old_ ? old_->c_str() : nullptr); }

  private:
    std::string name_;
    std::optional<std::string> old_;
};

inline Cert MakeTestCa(EVP_PKEY* key) {
    return MakeCert(Profile({{"C", "DE"}, {"O", "Test Org"}, {"CN", "Test CA"}}, "", true), key,
                    nullptr, nullptr);
}

#ifdef _WIN32
// Under Wine a process trusts only the roots the store held when it first checked a chain
// (tests/windows/wine_gaps/root_store_seen_once.c): a Windows test process has one test CA,
// made once, which also issues the certificates of the real servers started for it. Its key
// is RSA: Wine rejects about one ECDSA certificate signature in a hundred, valid as it is
// (tests/windows/wine_gaps/ecdsa_short_signature.c), which would fail a chain by chance.
struct ProcessCa {
    Key key = Key(EVP_RSA_gen(2048));
    Cert cert = MakeTestCa(key.get());
    TempDir dir;
    // Its certificate and key in one PEM file, for scripts/ftp-servers --ca.
    std::string file = dir.File("process-ca.pem", Pem(cert.get()) + Pem(key.get()));
};
inline const ProcessCa& TheProcessCa() {
    static const ProcessCa ca;
    return ca;
}
inline Key TestCaKey() {
    EVP_PKEY_up_ref(TheProcessCa().key.get());
    return Key(TheProcessCa().key.get());
}
inline Cert TestCa(EVP_PKEY*) {
    X509_up_ref(TheProcessCa().cert.get());
    return Cert(TheProcessCa().cert.get());
}
#else
inline Key TestCaKey() {
    return NewKey();
}
inline Cert TestCa(EVP_PKEY* key) {
    return MakeTestCa(key);
}
#endif

// A CA, and a server certificate it issued for localhost and 127.0.0.1; the
// CA is trusted while the object lives (support/trusted_ca.h).
struct Pki {
    TempDir dir;
    Key caKey = TestCaKey();
    Cert ca = TestCa(caKey.get());
    Key serverKey = NewKey();
    Cert server = MakeCert(Profile({{"CN", "localhost"}}, kLoopbackNames), serverKey.get(),
                           ca.get(), caKey.get());
    std::string caFile = dir.File("ca.pem", Pem(ca.get()));
    TrustedCa certFile{caFile};
    EnvVar certDir{"SSL_CERT_DIR", dir.path().c_str()};
};

}  // namespace qnf::test
