// The table of live handles, and the framing and output helpers that the
// handshake and the records share.
#include <openssl/bio.h>
#include <openssl/crypto.h>

#include <mutex>
#include <unordered_map>

#include "platform/security_internal.h"

namespace platform::security::detail {
namespace {

// The tag in dwUpper tells the two kinds of handle apart, so one passed for the other is refused
// before its address is looked up.
constexpr std::uintptr_t kCredentialsTag = 0x51435244;  // "QCRD"
constexpr std::uintptr_t kContextTag = 0x51435458;      // "QCTX"

// Credentials are shared: contexts keep theirs alive after the handle is gone. Contexts are plain
// pointers that the table owns from RegisterContext until DropContext deletes them. One lock
// covers both maps.
struct Registry {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Credentials>> credentials;
    std::unordered_map<std::uintptr_t, Context*> contexts;
};

Registry& Handles() {
    static Registry* registry = new Registry;  // outlives every static user
    return *registry;
}

}  // namespace

// Each free drops one reference and ignores null, so half-filled credentials are released the same
// way.
Credentials::~Credentials() {
    X509_free(cert);
    EVP_PKEY_free(key);
    sk_X509_pop_free(chain, X509_free);
    SSL_SESSION_free(resume);
}

Context::~Context() {
    // SSL_free releases the BIOs, whose buffers are cleared as they are freed,
    // and clears the keys; with SSL_OP_CLEANSE_PLAINTEXT it clears the record
    // buffers too, whatever bulk data left there.
    if (ssl != nullptr) SSL_set_options(ssl, SSL_OP_CLEANSE_PLAINTEXT);
    // A connection that ends without our close notification (a download's
    // does) keeps its session resumable, as TLS allows since 1.1: OpenSSL
    // would drop a TLS 1.2 session here, the one the control connection and
    // every later data connection share.
    if (ssl != nullptr && established)
        SSL_set_shutdown(ssl, SSL_get_shutdown(ssl) | SSL_SENT_SHUTDOWN);
    SSL_free(ssl);
    OPENSSL_cleanse(&sizes, sizeof sizes);
}

void RegisterCredentials(SecHandle* handle, std::shared_ptr<Credentials> creds) {
    // Taken before the move, which leaves creds empty.
    auto key = reinterpret_cast<std::uintptr_t>(creds.get());
    Registry& r = Handles();
    std::lock_guard<std::mutex> guard(r.lock);
    r.credentials[key] = std::move(creds);
    handle->dwLower = key;
    handle->dwUpper = kCredentialsTag;
}

// The returned shared pointer keeps the credentials alive even if another thread drops the handle
// meanwhile.
std::shared_ptr<Credentials> FindCredentials(const SecHandle* handle) {
    if (handle == nullptr || handle->dwUpper != kCredentialsTag) return nullptr;
    Registry& r = Handles();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.credentials.find(handle->dwLower);
    return it == r.credentials.end() ? nullptr : it->second;
}

bool DropCredentials(SecHandle* handle) {
    if (handle == nullptr || handle->dwUpper != kCredentialsTag) return false;
    // Declared outside the locked block, so that if this was the last reference the destructor
    // runs after the lock is released.
    std::shared_ptr<Credentials> doomed;
    {
        Registry& r = Handles();
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.credentials.find(handle->dwLower);
        if (it == r.credentials.end()) return false;
        doomed = std::move(it->second);
        r.credentials.erase(it);
    }
    handle->dwLower = handle->dwUpper = 0;
    return true;
}

void RegisterContext(SecHandle* handle, Context* context) {
    auto key = reinterpret_cast<std::uintptr_t>(context);
    Registry& r = Handles();
    std::lock_guard<std::mutex> guard(r.lock);
    r.contexts[key] = context;
    handle->dwLower = key;
    handle->dwUpper = kContextTag;
}

Context* FindContext(const SecHandle* handle) {
    if (handle == nullptr || handle->dwUpper != kContextTag) return nullptr;
    Registry& r = Handles();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.contexts.find(handle->dwLower);
    return it == r.contexts.end() ? nullptr : it->second;
}

bool DropContext(SecHandle* handle) {
    if (handle == nullptr || handle->dwUpper != kContextTag) return false;
    Context* doomed = nullptr;
    {
        Registry& r = Handles();
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.contexts.find(handle->dwLower);
        if (it == r.contexts.end()) return false;
        doomed = it->second;
        r.contexts.erase(it);
    }
    // Deleted after the lock is released, so freeing the SSL does not hold up other threads'
    // lookups.
    delete doomed;
    handle->dwLower = handle->dwUpper = 0;
    return true;
}

// Only the header is read, so the length may exceed n and callers have to compare. For 16 03 03 00
// 7A the body is 0x007A, 122 bytes, and the result is 127. The largest body allowed is 18432,
// giving 18437.
std::size_t RecordLength(const std::uint8_t* p, std::size_t n) {
    if (n < kRecordHeader) return 0;
    bool knownType = p[0] >= 20 && p[0] <= 24;
    std::size_t body = (std::size_t{p[3]} << 8) | p[4];
    if (!knownType || p[1] != 3 || body > kMaxRecordBody) return SIZE_MAX;
    return kRecordHeader + body;
}

void TakeOutput(Context& c, std::vector<std::uint8_t>& out) {
    out.clear();
    std::size_t pending = BIO_ctrl_pending(c.out);
    if (pending == 0) return;
    out.resize(pending);
    int n = BIO_read(c.out, out.data(), static_cast<int>(pending));
    // A failed read leaves out empty rather than full of zeros.
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace platform::security::detail
