// Digests of local bytes, computed by OpenSSL's EVP (on Windows by the
// system's CNG): over bytes handed in as a transfer moves them, or over a
// whole local file.
#pragma once

#include <cstddef>
#include <string>

#ifdef _WIN32
namespace platform {
struct CngDigest;  // a CNG hash object and its algorithm
}
#else
struct evp_md_ctx_st;
#endif

namespace platform {

class Digest {
  public:
    Digest() = default;
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    // `name` is an EVP digest name ("MD5", "SHA1", "SHA256", "SHA512").
    // False when OpenSSL has no such digest or cannot start it.
    bool Start(const char* name);
    bool started() const { return context_ != nullptr; }
    void Update(const void* data, std::size_t size);
    // The digest in lower-case hex; empty when not started or on failure.
    // Ends the digest: Start again for another.
    std::string FinishHex();

  private:
#ifdef _WIN32
    CngDigest* context_ = nullptr;
#else
    evp_md_ctx_st* context_ = nullptr;
#endif
};

// The digest of the whole file at `path` (read through the file seam), or
// false when it cannot be read.
bool DigestOfFile(const char* path, const char* name, std::string* hex);

}  // namespace platform
