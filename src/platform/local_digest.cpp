#include "platform/local_digest.h"

#include <fcntl.h>
#include <openssl/evp.h>

#include <memory>

#include "platform/files.h"

namespace platform {

Digest::~Digest() {
    EVP_MD_CTX_free(context_);
}

bool Digest::Start(const char* name) {
    EVP_MD_CTX_free(context_);
    context_ = nullptr;
    const EVP_MD* md = EVP_get_digestbyname(name);
    if (md == nullptr) return false;
    context_ = EVP_MD_CTX_new();
    if (context_ != nullptr && EVP_DigestInit_ex(context_, md, nullptr) == 1) return true;
    EVP_MD_CTX_free(context_);
    context_ = nullptr;
    return false;
}

void Digest::Update(const void* data, std::size_t size) {
    if (context_ != nullptr && size > 0 && EVP_DigestUpdate(context_, data, size) != 1) {
        EVP_MD_CTX_free(context_);
        context_ = nullptr;
    }
}

std::string Digest::FinishHex() {
    std::string hex;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (context_ != nullptr && EVP_DigestFinal_ex(context_, out, &size) == 1) {
        static constexpr char kDigits[] = "0123456789abcdef";
        for (unsigned int i = 0; i < size; ++i) {
            hex += kDigits[out[i] >> 4];
            hex += kDigits[out[i] & 15];
        }
    }
    EVP_MD_CTX_free(context_);
    context_ = nullptr;
    return hex;
}

bool DigestOfFile(const char* path, const char* name, std::string* hex) {
    int fd = files::open(path, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    Digest digest;
    bool ok = digest.Start(name);
    constexpr std::size_t kChunk = 1 << 18;
    std::unique_ptr<char[]> chunk(ok ? new char[kChunk] : nullptr);
    ssize_t n = 0;
    while (ok && (n = files::read(fd, chunk.get(), kChunk)) > 0)
        digest.Update(chunk.get(), static_cast<std::size_t>(n));
    files::close(fd);
    if (!ok || n < 0) return false;
    *hex = digest.FinishHex();
    return !hex->empty();
}

}  // namespace platform
