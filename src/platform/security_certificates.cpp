// Certificate contexts, in-memory stores, and the rendering of names.
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/security_internal.h"

namespace platform::security {
namespace detail {

// Both free functions accept null, so a context that was only partly filled can be destroyed as
// well.
CertContext::~CertContext() {
    X509_free(x509);
    EVP_PKEY_free(key);
}

namespace {

// Encodes in two passes, the first to measure and the second to write. A name that cannot be
// encoded gives an empty vector.
std::vector<std::uint8_t> NameDer(const X509_NAME* name) {
    std::vector<std::uint8_t> out;
    int n = i2d_X509_NAME(name, nullptr);
    if (n <= 0) return out;
    out.resize(static_cast<std::size_t>(n));
    // The encoder advances the pointer it is given, so it gets a copy.
    unsigned char* p = out.data();
    i2d_X509_NAME(name, &p);
    return out;
}

// The classic record keeps the serial number least significant byte first.
std::vector<std::uint8_t> SerialBytes(const ASN1_INTEGER* serial) {
    // A serial of 0x0102 becomes the bytes 02 01. A serial of zero needs no bytes and gives an
    // empty vector.
    std::vector<std::uint8_t> out;
    BIGNUM* bn = ASN1_INTEGER_to_BN(serial, nullptr);
    if (bn == nullptr) return out;
    out.resize(static_cast<std::size_t>(BN_num_bytes(bn)));
    BN_bn2lebinpad(bn, out.data(), static_cast<int>(out.size()));
    BN_free(bn);
    return out;
}

// The blob only points into the vector, so the vector must neither change nor go away while the
// blob is in use.
CRYPT_DATA_BLOB Blob(std::vector<std::uint8_t>& bytes) {
    return {static_cast<ULONG>(bytes.size()), bytes.empty() ? nullptr : bytes.data()};
}

}  // namespace

FILETIME ToFileTime(const ASN1_TIME* t) {
    std::tm tm{};
    // The null test must come first, because ASN1_TIME_to_tm takes null to mean the current time.
    if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) return {0, 0};
    // Moves the epoch from 1970 back to 1601, where FILETIME starts. The start of 1970 becomes
    // 11644473600 seconds, or 116444736000000000 ticks of 100 ns, split into the halves 0xD53E8000
    // and 0x019DB1DE.
    long long seconds = static_cast<long long>(timegm(&tm)) + 11644473600LL;
    // A time before 1601 has no FILETIME and gives the same zero as an unreadable one.
    if (seconds < 0) return {0, 0};
    unsigned long long ticks = static_cast<unsigned long long>(seconds) * 10000000ULL;
    return {static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
}

CertStore* NewStore() {
    return new CertStore;
}

// Adds a certificate to the store and fills in the public record that callers see. The result
// belongs to the store and is no counted reference; HandOut makes one. Null means that the
// certificate could not be encoded, and the store is then unchanged.
CertContext* AddToStore(CertStore* store, X509* x509) {
    auto cert = std::make_unique<CertContext>();
    // Taken before the first way out, since the destructor of CertContext drops a reference in any
    // case.
    X509_up_ref(x509);
    cert->x509 = x509;
    int n = i2d_X509(x509, nullptr);
    if (n <= 0) return nullptr;
    cert->der.resize(static_cast<std::size_t>(n));
    unsigned char* p = cert->der.data();
    i2d_X509(x509, &p);
    cert->issuer = NameDer(X509_get_issuer_name(x509));
    cert->subject = NameDer(X509_get_subject_name(x509));
    cert->serial = SerialBytes(X509_get0_serialNumber(x509));
    // X.509 counts versions from zero, so a v3 certificate has 2 here.
    cert->info.dwVersion = static_cast<ULONG>(X509_get_version(x509));
    // The blobs and pbCertEncoded point into the vectors of this same object, so the vectors have
    // to be filled before this.
    cert->info.SerialNumber = Blob(cert->serial);
    cert->info.Issuer = Blob(cert->issuer);
    cert->info.Subject = Blob(cert->subject);
    cert->info.NotBefore = ToFileTime(X509_get0_notBefore(x509));
    cert->info.NotAfter = ToFileTime(X509_get0_notAfter(x509));
    cert->pub.dwCertEncodingType = X509_ASN_ENCODING;
    cert->pub.pbCertEncoded = cert->der.data();
    cert->pub.cbCertEncoded = static_cast<ULONG>(cert->der.size());
    cert->pub.pCertInfo = &cert->info;
    cert->pub.hCertStore = store;
    cert->store = store;
    // Moving the unique_ptr leaves the object where it is, which keeps the pointers inside it
    // valid.
    store->certs.push_back(std::move(cert));
    return store->certs.back().get();
}

// References are counted for the store, not for the single certificate: as long as one certificate
// is out, the store and all its other certificates stay alive.
PCCERT_CONTEXT HandOut(CertContext* cert) {
    cert->store->refs.fetch_add(1);
    return &cert->pub;
}

// Gets from the public record back to the object around it; null when there is no store or its
// mark does not fit.
CertContext* Impl(PCCERT_CONTEXT cert) {
    if (cert == nullptr || cert->hCertStore == nullptr) return nullptr;
    if (static_cast<CertStore*>(cert->hCertStore)->magic != CertStore::kMagic) return nullptr;
    // CERT_CONTEXT is the first member of CertContext.
    return reinterpret_cast<CertContext*>(const_cast<CERT_CONTEXT*>(cert));
}

void ReleaseStore(CertStore* store) {
    // fetch_sub gives the count before the decrement, so 1 means that this was the last reference.
    if (store != nullptr && store->refs.fetch_sub(1) == 1) {
        store->magic = 0;
        delete store;
    }
}

}  // namespace detail

namespace {

// The X.500 keys of the classic rendering.
const char* X500Key(int nid) {
    switch (nid) {
        case NID_commonName:
            return "CN";
        case NID_localityName:
            return "L";
        case NID_organizationName:
            return "O";
        case NID_organizationalUnitName:
            return "OU";
        case NID_countryName:
            return "C";
        case NID_stateOrProvinceName:
            return "S";
        case NID_streetAddress:
            return "STREET";
        case NID_pkcs9_emailAddress:
            return "E";
        case NID_domainComponent:
            return "DC";
        case NID_title:
            return "T";
        case NID_givenName:
            return "G";
        case NID_initials:
            return "I";
        case NID_surname:
            return "SN";
        case NID_serialNumber:
            return "SERIALNUMBER";
        default:
            // Makes RenderName write the dotted number instead, such as OID.2.5.4.65=value.
            return nullptr;
    }
}

std::string Dotted(const ASN1_OBJECT* object) {
    char text[128];
    int n = OBJ_obj2txt(text, sizeof text, object, 1);
    // OBJ_obj2txt returns the full length even when the text was cut to fit, hence the limit of
    // 127 characters, the buffer less its NUL.
    return n > 0 ? std::string(text, static_cast<std::size_t>(std::min(n, 127))) : std::string();
}

std::string Utf8Value(const ASN1_STRING* value) {
    unsigned char* utf8 = nullptr;
    int n = ASN1_STRING_to_UTF8(&utf8, value);
    if (n < 0) return {};
    // Built with an explicit length, so a NUL inside the value does not cut it short. OpenSSL
    // allocated the buffer, and it must be freed with OPENSSL_free.
    std::string out(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(n));
    OPENSSL_free(utf8);
    return out;
}

// Quotes a value that is empty, has a space at either end or holds a special character, and
// doubles the quotes inside: A "B" C becomes "A ""B"" C".
std::string Quoted(const std::string& value) {
    bool quote = value.empty() || value.front() == ' ' || value.back() == ' ' ||
                 value.find_first_of(",+=\"\n<>#;") != std::string::npos;
    if (!quote) return value;
    std::string out = "\"";
    for (char ch : value) {
        if (ch == '"') out += '"';
        out += ch;
    }
    return out + '"';
}

std::string RenderName(const X509_NAME* name, ULONG strType) {
    // The low 16 bits select the form, the bits above are flags. A form other than the two tested
    // below gives the bare values without keys.
    ULONG type = strType & 0xFFFF;
    // When both flags are set, the semicolon wins over the line break.
    const char* rdnSeparator = (strType & CERT_NAME_STR_SEMICOLON_FLAG) ? "; "
                               : (strType & CERT_NAME_STR_CRLF_FLAG)    ? "\r\n"
                                                                        : ", ";
    const char* valueSeparator = (strType & CERT_NAME_STR_NO_PLUS_FLAG) ? rdnSeparator : " + ";
    // Group the entries by their relative distinguished name.
    std::vector<std::vector<std::string>> parts;
    int lastSet = -1;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const ASN1_OBJECT* object = X509_NAME_ENTRY_get_object(entry);
        std::string text;
        if (type == CERT_X500_NAME_STR) {
            const char* key = X500Key(OBJ_obj2nid(object));
            text = key != nullptr ? std::string(key) : "OID." + Dotted(object);
            text += '=';
        } else if (type == CERT_OID_NAME_STR) {
            text = Dotted(object) + '=';
        }
        text += Quoted(Utf8Value(X509_NAME_ENTRY_get_data(entry)));
        int set = X509_NAME_ENTRY_set(entry);
        // Entries of one relative distinguished name share a set number. The numbers 0, 1, 1, 2
        // give three groups, the middle one holding two values.
        if (parts.empty() || set != lastSet) parts.emplace_back();
        parts.back().push_back(std::move(text));
        lastSet = set;
    }
    // Turns round the order of the groups; the values within a group keep theirs.
    if (strType & CERT_NAME_STR_REVERSE_FLAG) std::reverse(parts.begin(), parts.end());
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += rdnSeparator;
        for (std::size_t j = 0; j < parts[i].size(); ++j) {
            if (j > 0) out += valueSeparator;
            out += parts[i][j];
        }
    }
    return out;
}

// The classic way of handing out text: the count with the NUL, and a cut,
// terminated copy when the buffer is short.
ULONG PutText(const std::string& text, char* out, ULONG capacity) {
    // For "abcdef" the size query returns 7. With a capacity of 4 the buffer gets "abc" and a NUL,
    // and the result is 4.
    if (out == nullptr || capacity == 0) return static_cast<ULONG>(text.size() + 1);
    std::size_t n = std::min<std::size_t>(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<ULONG>(n + 1);
}

}  // namespace

int CertFreeCertificateContext(PCCERT_CONTEXT pCertContext) {
    // Tested apart from Impl, which answers null both for no certificate and for one it does not
    // recognise; only the latter is a failure.
    if (pCertContext == nullptr) return 1;
    detail::CertContext* cert = detail::Impl(pCertContext);
    if (cert == nullptr) return 0;
    detail::ReleaseStore(cert->store);
    return 1;
}

PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT pCertContext) {
    detail::CertContext* cert = detail::Impl(pCertContext);
    // The copy is the same pointer with one more reference, so each one handed out needs its own
    // CertFreeCertificateContext.
    return cert == nullptr ? nullptr : detail::HandOut(cert);
}

int CertCloseStore(HCERTSTORE hCertStore, ULONG) {
    auto* store = static_cast<detail::CertStore*>(hCertStore);
    if (store == nullptr || store->magic != detail::CertStore::kMagic) return 0;
    // Drops only the caller's claim: certificates still handed out keep the store alive.
    detail::ReleaseStore(store);
    return 1;
}

ULONG CertNameToStrA(ULONG, CERT_NAME_BLOB* pName, ULONG dwStrType, char* psz, ULONG csz) {
    std::string text;
    if (pName != nullptr && pName->pbData != nullptr) {
        const unsigned char* p = pName->pbData;
        X509_NAME* name = d2i_X509_NAME(nullptr, &p, static_cast<long>(pName->cbData));
        if (name != nullptr) text = RenderName(name, dwStrType);
        X509_NAME_free(name);
    }
    return PutText(text, psz, csz);
}

// The unnamed parameters have no effect: whatever type is asked for, the display name is returned.
// A certificate that is not recognised gives an empty text.
ULONG CertGetNameStringA(PCCERT_CONTEXT pCertContext, ULONG, ULONG dwFlags, void*,
                         char* pszNameString, ULONG cchNameString) {
    std::string text;
    if (detail::CertContext* cert = detail::Impl(pCertContext)) {
        const X509_NAME* name = (dwFlags & CERT_NAME_ISSUER_FLAG)
                                    ? X509_get_issuer_name(cert->x509)
                                    : X509_get_subject_name(cert->x509);
        // The display name: the common name, else the first of these.
        for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName,
                        NID_pkcs9_emailAddress}) {
            // Starting from -1 finds the first entry of this kind. A name with O=Example and
            // OU=Web but no common name gives Web, because the unit is tried before the
            // organization.
            int at = X509_NAME_get_index_by_NID(name, nid, -1);
            if (at >= 0) {
                text = Utf8Value(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
                break;
            }
        }
    }
    return PutText(text, pszNameString, cchNameString);
}

}  // namespace platform::security
