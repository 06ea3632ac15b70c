#include <cstdlib>

#include "support/portable.h"
#include "support/trusted_ca.h"

namespace qnf::test {

TrustedCa::TrustedCa(const std::string& pem_file) {
    if (const char* old = std::getenv("SSL_CERT_FILE")) old_ = old;
    SetEnvironment("SSL_CERT_FILE", pem_file.c_str());
    ok_ = true;
}

TrustedCa::~TrustedCa() {
    SetEnvironment("SSL_CERT_FILE", old_ ? old_->c_str() : nullptr);
}

}  // namespace qnf::test
