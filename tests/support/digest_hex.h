// Digests the tests compare with what the library or a server reports.
#pragma once

#include <openssl/evp.h>

#include <string>
#include <string_view>

namespace qnf::test {

// OpenSSL's digest of `bytes`, in lower-case hex.
inline std::string DigestHex(const EVP_MD* kind, std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &size, kind, nullptr);
    std::string hex;
    for (unsigned i = 0; i < size; ++i) {
        hex += "0123456789abcdef"[out[i] >> 4];
        hex += "0123456789abcdef"[out[i] & 15];
    }
    return hex;
}

inline std::string Sha256(std::string_view bytes) {
    return DigestHex(EVP_sha256(), bytes);
}

}  // namespace qnf::test
