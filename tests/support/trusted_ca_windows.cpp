#include <windows.h>
// After <windows.h>, which it builds on.
#include <wincrypt.h>

#include <fstream>
#include <sstream>

#include "support/trusted_ca.h"

namespace qnf::test {
namespace {

// The first certificate of a PEM text, DER-encoded; empty if there is none.
std::string FirstCertificate(const std::string& pem) {
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              nullptr, &size, nullptr, nullptr)) {
        return "";
    }
    std::string der(size, '\0');
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr)) {
        return "";
    }
    der.resize(size);
    return der;
}

HCERTSTORE OpenRoot() {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
}

}  // namespace

TrustedCa::TrustedCa(const std::string& pem_file) {
    std::ifstream in(pem_file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    der_ = FirstCertificate(text.str());
    if (der_.empty()) return;
    HCERTSTORE root = OpenRoot();
    if (root == nullptr) return;
    ok_ = CertAddEncodedCertificateToStore(
        root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der_.data()),
        static_cast<DWORD>(der_.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(root, 0);
}

TrustedCa::~TrustedCa() {
    if (!ok_) return;
    HCERTSTORE root = OpenRoot();
    if (root == nullptr) return;
    PCCERT_CONTEXT added =
        CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der_.data()),
                                     static_cast<DWORD>(der_.size()));
    if (added != nullptr) {
        // The store's own copy, found by the certificate itself, is the one to delete.
        PCCERT_CONTEXT found = CertFindCertificateInStore(root, X509_ASN_ENCODING, 0,
                                                          CERT_FIND_EXISTING, added, nullptr);
        if (found != nullptr) CertDeleteCertificateFromStore(found);
        CertFreeCertificateContext(added);
    }
    CertCloseStore(root, 0);
}

}  // namespace qnf::test
