// The certificate authority of a PEM file trusted by the library's TLS while the object
// lives: through SSL_CERT_FILE on Linux (what was there before comes back), and on Windows
// in the current user's Root store, where Schannel looks (taken out again at the end).
#pragma once

#include <optional>
#include <string>

namespace qnf::test {

class TrustedCa {
  public:
    explicit TrustedCa(const std::string& pem_file);
    ~TrustedCa();
    TrustedCa(const TrustedCa&) = delete;
    TrustedCa& operator=(const TrustedCa&) = delete;

    // False when the certificate could not be made trusted (Windows: unreadable file, store).
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
    std::optional<std::string> old_;  // Linux: the SSL_CERT_FILE before
    std::string der_;                 // Windows: the certificate put into the store
};

}  // namespace qnf::test
