// What the provider's handles and certificate contexts point at, shared by the
// security_*.cpp files.
#pragma once

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/security_provider.h"

namespace platform::security::detail {

// ---- Credentials and contexts --------------------------------------------

struct Credentials {
    SSL_CTX* ctx = nullptr;  // shared per protocol range, not owned
    X509* cert = nullptr;    // client certificate, with its key and chain
    EVP_PKEY* key = nullptr;
    STACK_OF(X509) * chain = nullptr;
    SSL_SESSION* resume = nullptr;  // offered by new contexts
    ~Credentials();
};

// A record the input BIO hands to OpenSSL straight from the caller's buffer.
struct RecordView {
    const std::uint8_t* bytes = nullptr;
    std::size_t left = 0;
};

// Where the bytes for the peer go while a record is encrypted into the
// caller's buffer: straight from OpenSSL's writes, without a memory BIO
// between (which would zero its room and be copied out again).
struct RecordSink {
    std::uint8_t* to = nullptr;
    std::size_t room = 0;
    std::size_t used = 0;
    bool overflow = false;  // more came than there was room for
};

struct Context {
    SSL* ssl = nullptr;
    BIO* in = nullptr;   // bytes from the peer, owned by ssl: a view over a memory BIO
    BIO* out = nullptr;  // bytes for the peer, owned by ssl: the sink while one is
                         // set, else a memory BIO
    std::shared_ptr<Credentials> creds;
    bool established = false;
    bool shutdownRequested = false;
    bool shutdownSent = false;
    bool askedForCredentials = false;
    // Bytes of the last input already fed when the handshake paused for
    // credentials; the caller offers them again.
    std::size_t replayed = 0;
    SecPkgContext_StreamSizes sizes{};
    RecordView view;  // the record being decrypted
    RecordSink sink;  // the record being encrypted, when it goes straight out
    ~Context();
};

// The live handles. A handle is the object's address; a stale one is refused.
void RegisterCredentials(SecHandle* handle, std::shared_ptr<Credentials> creds);
std::shared_ptr<Credentials> FindCredentials(const SecHandle* handle);
bool DropCredentials(SecHandle* handle);
void RegisterContext(SecHandle* handle, Context* context);
Context* FindContext(const SecHandle* handle);
bool DropContext(SecHandle* handle);

// Record framing: the length of the whole record at p (header included), 0
// when fewer than 5 bytes are there, SIZE_MAX when the header is not a TLS
// record header.
std::size_t RecordLength(const std::uint8_t* p, std::size_t n);
constexpr std::size_t kRecordHeader = 5;
constexpr std::size_t kMaxRecordBody = 16384 + 2048;

// The input BIO of a context: what is written to it is buffered, and the
// record in *view is read before that.
BIO* NewInputBio(RecordView* view);
// The output BIO of a context: what is written goes to *sink while it has a
// destination, and is buffered otherwise.
BIO* NewOutputBio(RecordSink* sink);

// A memory BIO keeps the room its largest write needed, the handshake's
// flights: once the handshake is done and nothing is pending, the one under
// `filter` is replaced by a fresh one.
void FreshMemory(BIO* filter);

// Moves everything the context has written into out, cleared first.
void TakeOutput(Context& c, std::vector<std::uint8_t>& out);
// Stream sizes of an established context.
SecPkgContext_StreamSizes ComputeStreamSizes(SSL* ssl);

// ---- Certificates ---------------------------------------------------------

struct CertStore;

struct CertContext {
    CERT_CONTEXT pub{};  // first: a PCCERT_CONTEXT points here
    CERT_INFO info{};
    X509* x509 = nullptr;
    EVP_PKEY* key = nullptr;         // personal store only
    std::vector<std::size_t> chain;  // personal store: indexes of its chain
    std::vector<std::uint8_t> der, issuer, subject, serial;
    CertStore* store = nullptr;
    ~CertContext();
};

// A store lives while it is open or any of its certificates is referenced.
struct CertStore {
    std::uint32_t magic = kMagic;
    std::atomic<long> refs{1};
    std::vector<std::unique_ptr<CertContext>> certs;
    static constexpr std::uint32_t kMagic = 0x51534354;  // "QSCT"
};

CertStore* NewStore();
// Adds a context for x509 (up-referenced) to the store.
CertContext* AddToStore(CertStore* store, X509* x509);
// One more reference to the store (for a context handed out).
PCCERT_CONTEXT HandOut(CertContext* cert);
CertContext* Impl(PCCERT_CONTEXT cert);
void ReleaseStore(CertStore* store);

struct Chain {
    CERT_CHAIN_CONTEXT pub{};  // first
    CERT_SIMPLE_CHAIN simple{};
    CERT_SIMPLE_CHAIN* simplePtr = nullptr;
    std::vector<CERT_CHAIN_ELEMENT> elements;
    std::vector<CERT_CHAIN_ELEMENT*> elementPtrs;
    std::vector<PCCERT_CONTEXT> held;         // references released with the chain
    CertStore* own = nullptr;                 // certificates that came from the trust store
    std::vector<std::pair<int, int>> errors;  // (X509_V_ERR_*, depth)
    std::size_t position = 0;                 // personal store search
    std::uint32_t magic = kMagic;
    static constexpr std::uint32_t kMagic = 0x51534348;  // "QSCH"
};

// Builds the public view of a chain from its elements.
void Seal(Chain& chain);

// FILETIME of an ASN.1 time.
FILETIME ToFileTime(const ASN1_TIME* t);

// The personal store's file name ("" when no location can be derived).
std::string PersonalStorePath();

}  // namespace platform::security::detail
