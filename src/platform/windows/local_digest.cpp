// Digests on Windows: the system's CNG (bcrypt) hash providers, under the
// names the library asks for.
#include "platform/local_digest.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/files.h"

namespace platform {

struct CngDigest {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~CngDigest() {
        if (hash != nullptr) ::BCryptDestroyHash(hash);
        if (algorithm != nullptr) ::BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

namespace {

// The digest names, spelt as callers may spell them (case and a dash aside).
const wchar_t* AlgorithmOf(const char* name) {
    if (name == nullptr) return nullptr;
    std::string plain;
    for (const char* p = name; *p != '\0'; ++p)
        if (*p != '-') plain += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 32 : *p);
    if (plain == "MD5") return BCRYPT_MD5_ALGORITHM;
    if (plain == "SHA1") return BCRYPT_SHA1_ALGORITHM;
    if (plain == "SHA256") return BCRYPT_SHA256_ALGORITHM;
    if (plain == "SHA512") return BCRYPT_SHA512_ALGORITHM;
    return nullptr;
}

}  // namespace

Digest::~Digest() {
    delete context_;
}

bool Digest::Start(const char* name) {
    delete context_;
    context_ = nullptr;
    const wchar_t* algorithm = AlgorithmOf(name);
    if (algorithm == nullptr) return false;
    auto state = std::make_unique<CngDigest>();
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&state->algorithm, algorithm, nullptr, 0)))
        return false;
    if (!BCRYPT_SUCCESS(
            ::BCryptCreateHash(state->algorithm, &state->hash, nullptr, 0, nullptr, 0, 0)))
        return false;
    context_ = state.release();
    return true;
}

void Digest::Update(const void* data, std::size_t size) {
    auto* bytes = static_cast<UCHAR*>(const_cast<void*>(data));
    while (context_ != nullptr && size > 0) {
        ULONG chunk = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
        if (!BCRYPT_SUCCESS(::BCryptHashData(context_->hash, bytes, chunk, 0))) {
            delete context_;
            context_ = nullptr;
            return;
        }
        bytes += chunk;
        size -= chunk;
    }
}

std::string Digest::FinishHex() {
    std::string hex;
    if (context_ != nullptr) {
        DWORD length = 0;
        ULONG got = 0;
        if (BCRYPT_SUCCESS(::BCryptGetProperty(context_->algorithm, BCRYPT_HASH_LENGTH,
                                               reinterpret_cast<PUCHAR>(&length), sizeof length,
                                               &got, 0))) {
            std::vector<UCHAR> out(length);
            if (BCRYPT_SUCCESS(::BCryptFinishHash(context_->hash, out.data(), length, 0))) {
                static constexpr char kDigits[] = "0123456789abcdef";
                for (UCHAR b : out) {
                    hex += kDigits[b >> 4];
                    hex += kDigits[b & 15];
                }
            }
        }
    }
    delete context_;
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
