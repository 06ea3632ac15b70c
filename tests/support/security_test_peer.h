// Test helpers for the security provider: an OpenSSL server over memory BIOs,
// and a client driver that runs the token loop the way the library does. The
// certificates come from support/test_pki.h.
#pragma once

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/security_provider.h"
#include "support/test_pki.h"

namespace qnf::test {

namespace sp = platform::security;

// ---- Server ------------------------------------------------------------------

struct ServerOptions {
    int minVersion = TLS1_2_VERSION;
    int maxVersion = TLS1_3_VERSION;
    std::string groups;  // "" = OpenSSL's default
    bool requestClientCert = false;
    X509* clientCa = nullptr;  // named in the certificate request
    std::string greeting;      // written as soon as the handshake is done
    STACK_OF(X509) * chain = nullptr;
};

class ServerContext {
  public:
    ServerContext(X509* cert, EVP_PKEY* key, const ServerOptions& options) : options_(options) {
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_set_min_proto_version(ctx_, options.minVersion);
        SSL_CTX_set_max_proto_version(ctx_, options.maxVersion);
        SSL_CTX_use_certificate(ctx_, cert);
        SSL_CTX_use_PrivateKey(ctx_, key);
        if (options.chain) SSL_CTX_set1_chain(ctx_, options.chain);
        if (!options.groups.empty()) SSL_CTX_set1_groups_list(ctx_, options.groups.c_str());
        SSL_CTX_set_client_hello_cb(ctx_, &NoteKeyShare, &firstKeyShare_);
        SSL_CTX_set_session_id_context(ctx_, reinterpret_cast<const unsigned char*>("t"), 1);
        if (options.requestClientCert) {
            SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });
            if (options.clientCa) {
                STACK_OF(X509_NAME)* names = sk_X509_NAME_new_null();
                sk_X509_NAME_push(names, X509_NAME_dup(X509_get_subject_name(options.clientCa)));
                SSL_CTX_set_client_CA_list(ctx_, names);
            }
        }
    }
    ~ServerContext() { SSL_CTX_free(ctx_); }
    SSL_CTX* get() const { return ctx_; }
    const ServerOptions& options() const { return options_; }
    // The group of the first key share in the last ClientHello (0: none).
    int firstKeyShare() const { return firstKeyShare_; }

  private:
    static int NoteKeyShare(SSL* ssl, int*, void* arg) {
        const unsigned char* data = nullptr;
        std::size_t len = 0;
        int* group = static_cast<int*>(arg);
        *group = 0;
        if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_key_share, &data, &len) == 1 && len >= 4)
            *group = (data[2] << 8) | data[3];
        return SSL_CLIENT_HELLO_SUCCESS;
    }
    int firstKeyShare_ = 0;
    SSL_CTX* ctx_;
    ServerOptions options_;
};

class Server {
  public:
    explicit Server(const ServerContext& ctx) : greeting_(ctx.options().greeting) {
        ssl_ = SSL_new(ctx.get());
        in_ = BIO_new(BIO_s_mem());
        out_ = BIO_new(BIO_s_mem());
        SSL_set_bio(ssl_, in_, out_);
        SSL_set_accept_state(ssl_);
    }
    ~Server() { SSL_free(ssl_); }

    void Receive(const void* data, std::size_t n) {
        if (n > 0) BIO_write(in_, data, static_cast<int>(n));
    }
    // Runs the handshake as far as it goes, then reads any plaintext.
    void Step() {
        if (!done_) {
            if (SSL_do_handshake(ssl_) == 1) {
                done_ = true;
                if (!greeting_.empty()) Write(greeting_);
            }
            ERR_clear_error();
        }
        if (done_) {
            char buf[4096];
            int n;
            while ((n = SSL_read(ssl_, buf, sizeof buf)) > 0) received_.append(buf, n);
            if (SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN) gotCloseNotify_ = true;
            ERR_clear_error();
        }
    }
    void Write(const std::string& text) {
        ASSERT_EQ(SSL_write(ssl_, text.data(), static_cast<int>(text.size())),
                  static_cast<int>(text.size()));
    }
    Bytes Drain() {
        Bytes out(BIO_ctrl_pending(out_));
        if (!out.empty()) BIO_read(out_, out.data(), static_cast<int>(out.size()));
        return out;
    }
    void Shutdown() { SSL_shutdown(ssl_); }
    SSL* ssl() const { return ssl_; }
    bool done() const { return done_; }
    std::string& received() { return received_; }
    bool gotCloseNotify() const { return gotCloseNotify_; }

  private:
    SSL* ssl_;
    BIO* in_;
    BIO* out_;
    bool done_ = false;
    bool gotCloseNotify_ = false;
    std::string greeting_;
    std::string received_;
};

// ---- Client ------------------------------------------------------------------

constexpr sp::ULONG kRequest = 0xC11C;  // what the library asks for

inline bool Acquire(sp::CredHandle* cred, sp::ULONG protocols = 0,
                    sp::PCCERT_CONTEXT clientCert = nullptr) {
    sp::SCHANNEL_CRED settings{};
    settings.dwVersion = sp::SCHANNEL_CRED_VERSION;
    settings.grbitEnabledProtocols = protocols;
    settings.dwFlags = sp::SCH_CRED_NO_DEFAULT_CREDS | sp::SCH_CRED_MANUAL_CRED_VALIDATION;
    if (clientCert) {
        settings.cCreds = 1;
        settings.paCred = &clientCert;
    }
    sp::TimeStamp expiry;
    return sp::AcquireCredentialsHandleA(nullptr, const_cast<char*>(sp::UNISP_NAME_A),
                                         sp::SECPKG_CRED_OUTBOUND, nullptr, &settings, nullptr,
                                         nullptr, cred, &expiry) == sp::SEC_E_OK;
}

// The client side of one connection: its credentials, context and the bytes
// on the wire from the server not yet received.
struct Client {
    sp::CredHandle cred{};
    sp::CtxtHandle ctx{};
    bool hasContext = false;
    Bytes wire;      // sent by the server, not yet received
    Bytes leftover;  // received after the handshake, not yet decrypted
    int incompleteMessages = 0;
    int credentialRequests = 0;
    sp::SECURITY_STATUS lastStatus = 0;
    Bytes lastToken;  // of the failing call, when there was one

    ~Client() {
        if (hasContext) sp::DeleteSecurityContext(&ctx);
        if (cred.dwLower || cred.dwUpper) sp::FreeCredentialsHandle(&cred);
    }
};

// Called on SEC_I_INCOMPLETE_CREDENTIALS, like the library's certificate choice.
using Chooser = std::function<void(Client&)>;

inline void SendToken(sp::SecBuffer& token, Server& server) {
    if (token.cbBuffer > 0 && token.pvBuffer) server.Receive(token.pvBuffer, token.cbBuffer);
    sp::FreeContextBuffer(token.pvBuffer);
    token = {0, sp::SECBUFFER_TOKEN, nullptr};
}

// The library's token loop; the server's bytes reach the client `chunk` bytes
// per receive (0: all there are). Returns the final status.
inline sp::SECURITY_STATUS Handshake(Client& c, Server& server, const char* target,
                                     std::size_t chunk = 0, const Chooser& choose = {}) {
    sp::SecBuffer out{0, sp::SECBUFFER_TOKEN, nullptr};
    sp::SecBufferDesc outDesc{sp::SECBUFFER_VERSION, 1, &out};
    sp::ULONG attrs = 0;
    sp::SECURITY_STATUS status = sp::InitializeSecurityContextA(
        &c.cred, nullptr, target, kRequest, 0, sp::SECURITY_NATIVE_DREP, nullptr, 0, &c.ctx,
        &outDesc, &attrs, nullptr);
    if (status != sp::SEC_I_CONTINUE_NEEDED) return c.lastStatus = status;
    c.hasContext = true;
    SendToken(out, server);

    Bytes buf;
    bool allowRead = true;
    status = sp::SEC_I_CONTINUE_NEEDED;
    while (status == sp::SEC_I_CONTINUE_NEEDED || status == sp::SEC_E_INCOMPLETE_MESSAGE ||
           status == sp::SEC_I_INCOMPLETE_CREDENTIALS) {
        if (buf.empty() || status == sp::SEC_E_INCOMPLETE_MESSAGE) {
            if (allowRead) {
                server.Step();
                Bytes sent = server.Drain();
                c.wire.insert(c.wire.end(), sent.begin(), sent.end());
                if (c.wire.empty()) return c.lastStatus = -1;  // both sides wait
                std::size_t n = chunk == 0 ? c.wire.size() : std::min(chunk, c.wire.size());
                buf.insert(buf.end(), c.wire.begin(), c.wire.begin() + static_cast<long>(n));
                c.wire.erase(c.wire.begin(), c.wire.begin() + static_cast<long>(n));
            } else {
                allowRead = true;
            }
        }
        sp::SecBuffer in[2] = {
            {static_cast<sp::ULONG>(buf.size()), sp::SECBUFFER_TOKEN, buf.data()},
            {0, sp::SECBUFFER_EMPTY, nullptr}};
        sp::SecBufferDesc inDesc{sp::SECBUFFER_VERSION, 2, in};
        status = sp::InitializeSecurityContextA(&c.cred, &c.ctx, nullptr, kRequest, 0,
                                                sp::SECURITY_NATIVE_DREP, &inDesc, 0, nullptr,
                                                &outDesc, &attrs, nullptr);
        if (status < 0 && status != sp::SEC_E_INCOMPLETE_MESSAGE && out.cbBuffer > 0)
            c.lastToken.assign(static_cast<std::uint8_t*>(out.pvBuffer),
                               static_cast<std::uint8_t*>(out.pvBuffer) + out.cbBuffer);
        if (status == sp::SEC_E_OK || status == sp::SEC_I_CONTINUE_NEEDED ||
            (status < 0 && (attrs & sp::ISC_RET_EXTENDED_ERROR)))
            SendToken(out, server);
        if (status == sp::SEC_E_INCOMPLETE_MESSAGE) {
            ++c.incompleteMessages;
        } else if (status == sp::SEC_E_OK) {
            if (in[1].BufferType == sp::SECBUFFER_EXTRA)
                c.leftover.assign(buf.end() - in[1].cbBuffer, buf.end());
        } else if (status == sp::SEC_I_INCOMPLETE_CREDENTIALS) {
            ++c.credentialRequests;
            if (choose) choose(c);
            status = sp::SEC_I_CONTINUE_NEEDED;
            allowRead = false;
        } else if (status == sp::SEC_I_CONTINUE_NEEDED) {
            if (in[1].BufferType == sp::SECBUFFER_EXTRA)
                buf.erase(buf.begin(), buf.end() - in[1].cbBuffer);
            else
                buf.clear();
        }
    }
    server.Step();  // the server takes the client's last flight
    return c.lastStatus = status;
}

// One DecryptMessage over `cipher`; the plaintext and the bytes after the
// record come back.
struct Decrypted {
    sp::SECURITY_STATUS status;
    std::string plain;
    Bytes extra;
    sp::ULONG missing = 0;
};

inline Decrypted DecryptOnce(sp::CtxtHandle& ctx, Bytes cipher) {
    sp::SecBuffer b[4] = {
        {static_cast<sp::ULONG>(cipher.size()), sp::SECBUFFER_DATA, cipher.data()},
        {0, sp::SECBUFFER_EMPTY, nullptr},
        {0, sp::SECBUFFER_EMPTY, nullptr},
        {0, sp::SECBUFFER_EMPTY, nullptr}};
    sp::SecBufferDesc desc{sp::SECBUFFER_VERSION, 4, b};
    Decrypted d{sp::DecryptMessage(&ctx, &desc, 0, nullptr), {}, {}};
    for (int i = 1; i < 4; ++i) {
        if (d.status == sp::SEC_E_OK && b[i].BufferType == sp::SECBUFFER_DATA)
            d.plain.assign(static_cast<char*>(b[i].pvBuffer), b[i].cbBuffer);
        if (d.status == sp::SEC_E_OK && b[i].BufferType == sp::SECBUFFER_EXTRA)
            d.extra.assign(static_cast<std::uint8_t*>(b[i].pvBuffer),
                           static_cast<std::uint8_t*>(b[i].pvBuffer) + b[i].cbBuffer);
        if (b[i].BufferType == sp::SECBUFFER_MISSING) d.missing = b[i].cbBuffer;
    }
    return d;
}

// Decrypts everything the server has sent so far (what the handshake left
// first), the way the library's reader loops. Stops at the close notification.
inline std::string ReceiveAll(Client& c, Server& server, bool* closed = nullptr) {
    server.Step();
    Bytes sent = server.Drain();
    Bytes cipher = c.leftover;
    c.leftover.clear();
    cipher.insert(cipher.end(), c.wire.begin(), c.wire.end());
    c.wire.clear();
    cipher.insert(cipher.end(), sent.begin(), sent.end());
    std::string plain;
    if (closed) *closed = false;
    while (!cipher.empty()) {
        Decrypted d = DecryptOnce(c.ctx, cipher);
        if (d.status == sp::SEC_I_CONTEXT_EXPIRED) {
            if (closed) *closed = true;
            break;
        }
        EXPECT_EQ(d.status, sp::SEC_E_OK);
        if (d.status != sp::SEC_E_OK) break;
        plain += d.plain;
        cipher = d.extra;
    }
    return plain;
}

// EncryptMessage the way the library sends, returning the record's bytes.
inline Bytes EncryptRecord(sp::CtxtHandle& ctx, const std::string& text,
                           sp::SECURITY_STATUS* status = nullptr) {
    sp::SecPkgContext_StreamSizes sizes{};
    sp::QueryContextAttributesA(&ctx, sp::SECPKG_ATTR_STREAM_SIZES, &sizes);
    Bytes record(sizes.cbHeader + sizes.cbMaximumMessage + sizes.cbTrailer);
    std::copy(text.begin(), text.end(), record.begin() + sizes.cbHeader);
    sp::SecBuffer b[4] = {
        {sizes.cbHeader, sp::SECBUFFER_STREAM_HEADER, record.data()},
        {static_cast<sp::ULONG>(text.size()), sp::SECBUFFER_DATA, record.data() + sizes.cbHeader},
        {sizes.cbTrailer, sp::SECBUFFER_STREAM_TRAILER,
         record.data() + sizes.cbHeader + text.size()},
        {0, sp::SECBUFFER_EMPTY, nullptr}};
    sp::SecBufferDesc desc{sp::SECBUFFER_VERSION, 4, b};
    sp::SECURITY_STATUS s = sp::EncryptMessage(&ctx, 0, &desc, 0);
    if (status) *status = s;
    if (s != sp::SEC_E_OK) return {};
    record.resize(b[0].cbBuffer + b[1].cbBuffer + b[2].cbBuffer);
    return record;
}

}  // namespace qnf::test
