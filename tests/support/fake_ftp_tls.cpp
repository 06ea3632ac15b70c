#include "support/fake_ftp_tls.h"

#include <openssl/err.h>

#include <chrono>

namespace qnf::test {
namespace {

using Clock = std::chrono::steady_clock;

// The context takes its own references to the certificate, key and CA, so the caller still owns
// and frees its own. Sending the CA along lets the client see the whole chain.
SSL_CTX* MakeServerContext(X509* cert, EVP_PKEY* key, X509* ca, int max_version) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, max_version);
    SSL_CTX_use_certificate(ctx, cert);
    SSL_CTX_use_PrivateKey(ctx, key);
    SSL_CTX_add1_chain_cert(ctx, ca);
    // Data connections resume the control connection's session, as real servers want.
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_SERVER);
    static const unsigned char kId[] = "qnf-fake-ftp";
    // A session resumes only under the same context id. The length leaves out the terminating
    // zero: 12 of 13 bytes.
    SSL_CTX_set_session_id_context(ctx, kId, sizeof kId - 1);
    return ctx;
}

}  // namespace

TlsStream::TlsStream(std::unique_ptr<Stream> inner, SSL_CTX* ctx)
    : inner_(std::move(inner)),
      ssl_(SSL_new(ctx)),
      in_(BIO_new(BIO_s_mem())),
      out_(BIO_new(BIO_s_mem())) {
    // An empty in_ then means "no bytes yet" rather than end of stream, and OpenSSL asks for more
    // with WANT_READ, the cue for Feed.
    BIO_set_mem_eof_return(in_, -1);
    // The SSL object now owns both BIOs, so the destructor frees only ssl_.
    SSL_set_bio(ssl_, in_, out_);
    SSL_set_accept_state(ssl_);
}

TlsStream::~TlsStream() {
    SSL_free(ssl_);
}

bool TlsStream::Pump() {
    char buffer[16384];
    int n;
    while ((n = BIO_read(out_, buffer, sizeof buffer)) > 0) held_.append(buffer, n);
    // Held output counts as success; a failing client shows only at the flush.
    if (holding_ || held_.empty()) return true;
    std::string bytes;
    // held_ is emptied before the write, so a failed write is not repeated by the next Pump.
    bytes.swap(held_);
    return inner_->Write(bytes);
}

bool TlsStream::Flush() {
    holding_ = false;
    return Pump();
}

// Output already waiting is set aside first, so held_ then contains just the new record, and is
// put back afterwards. Pass 1 to 16384 bytes, as more would make several records. Records are
// numbered as they are encrypted: send this one after what was held before and ahead of anything
// written later.
std::string TlsStream::Seal(std::string_view bytes) {
    bool was = holding_;
    holding_ = true;
    Pump();
    std::string before;
    before.swap(held_);
    SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
    Pump();
    std::string record;
    record.swap(held_);
    held_ = std::move(before);
    holding_ = was;
    return record;
}

// False covers time-out, stop, end of stream and error alike.
bool TlsStream::Feed(Millis wait) {
    if (inner_->WaitReadable(wait) != WaitResult::kReady) return false;
    char buffer[16384];
    long n = inner_->Read(buffer, sizeof buffer);
    if (n <= 0) return false;
    BIO_write(in_, buffer, static_cast<int>(n));
    return true;
}

bool TlsStream::Handshake(Millis timeout, bool hold_final) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        int r = SSL_do_handshake(ssl_);
        // Must precede Pump, which would otherwise send the final flight.
        if (r == 1 && hold_final) holding_ = true;
        // Pumped before the result is judged, so that the alert of a failed handshake still
        // reaches the client.
        if (!Pump()) return false;
        if (r == 1) return true;
        if (SSL_get_error(ssl_, r) != SSL_ERROR_WANT_READ) {
            // Errors left in the thread's queue would mislead a later SSL_get_error.
            ERR_clear_error();
            return false;
        }
        // One deadline spans all rounds: of 5000 ms with 1200 used, the next Feed may wait 3800.
        auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now());
        if (left.count() <= 0 || !Feed(left)) return false;
    }
}

WaitResult TlsStream::WaitReadable(Millis timeout) {
    // One Feed can bring several records. Those already in memory no longer show on the socket, so
    // polling it could wait for data that has arrived.
    if (SSL_pending(ssl_) > 0 || BIO_ctrl_pending(in_) > 0 || peer_closed_)
        return WaitResult::kReady;
    return inner_->WaitReadable(timeout);
}

long TlsStream::Read(void* buffer, std::size_t size) {
    for (;;) {
        int r = SSL_read(ssl_, buffer, static_cast<int>(size));
        if (!Pump()) return -1;
        if (r > 0) return r;
        int error = SSL_get_error(ssl_, r);
        if (error == SSL_ERROR_ZERO_RETURN) {
            // Answer the client's close notification with ours, as real servers do.
            peer_closed_ = true;
            SSL_shutdown(ssl_);
            Pump();
            return 0;
        }
        if (error != SSL_ERROR_WANT_READ) {
            ERR_clear_error();
            return -1;
        }
        // A connection that ends without a close notification also reads as end of stream, but
        // leaves peer_closed_ false.
        if (!Feed(kForever)) return 0;
    }
}

bool TlsStream::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        // One record carries at most 16384 bytes: 40000 go out as 16384, 16384 and 7232, each in
        // its own inner write unless held.
        std::size_t n = bytes.size() < 16384 ? bytes.size() : 16384;
        if (SSL_write(ssl_, bytes.data(), static_cast<int>(n)) <= 0) {
            ERR_clear_error();
            return false;
        }
        bytes.remove_prefix(n);
        if (!Pump()) return false;
    }
    return true;
}

void TlsStream::Close() {
    // No notification during an unfinished handshake, where SSL_shutdown would fail. Held output
    // is sent ahead of the notification, then the inner stream closes.
    if (close_notify_ && !SSL_in_init(ssl_)) SSL_shutdown(ssl_);
    holding_ = false;
    Pump();
    inner_->Close();
}

void TlsStream::Reset() {
    inner_->Reset();
}

FakeTls::FakeTls(std::string cert_host, int max_version)
    : key_(NewKey()),
      cert_(
          MakeCert(Profile({{"O", "Fake FTP"}, {"CN", cert_host.empty() ? "localhost" : cert_host}},
                           cert_host.empty() ? kLoopbackNames : "DNS:" + cert_host),
                   key_.get(), pki_.ca.get(), pki_.caKey.get())) {
    ctx_ = MakeServerContext(cert_.get(), key_.get(), pki_.ca.get(), max_version);
}

FakeTls::~FakeTls() {
    SSL_CTX_free(ctx_);
}

// The connection owns the new stream; the returned pointer is borrowed. After a failed handshake
// the connection is closed and the result is null.
TlsStream* FakeTls::Wrap(FakeFtpConnection& connection, SSL_CTX* ctx) {
    auto tls = std::make_unique<TlsStream>(std::move(connection.control_stream()), ctx);
    TlsStream* raw = tls.get();
    connection.control_stream() = std::move(tls);
    if (!raw->Handshake(kWaitTimeout)) {
        connection.Close();
        return nullptr;
    }
    return raw;
}

Step FakeTls::Start() const {
    // The step holds the bare context pointer, so this FakeTls must outlive any connection that
    // may still run it.
    SSL_CTX* ctx = ctx_;
    return [ctx](FakeFtpConnection& c) { Wrap(c, ctx); };
}

Response FakeTls::Auth(std::string reply) const {
    SSL_CTX* ctx = ctx_;
    return Response([ctx, reply](FakeFtpConnection& c, const std::string&) {
        // The reply leaves in plain text, so it must be sent before the stream is wrapped.
        if (c.Reply(reply)) Wrap(c, ctx);
    });
}

Response FakeTls::Prot(std::string reply) const {
    SSL_CTX* ctx = ctx_;
    return Response([ctx, reply](FakeFtpConnection& c, const std::string& line) {
        // In "PROT P" the letter is at index 5; a line too short to have one selects plain data
        // connections.
        bool on = line.size() > 5 && (line[5] == 'P' || line[5] == 'p');
        if (on)
            c.set_data_layer([ctx](std::unique_ptr<Stream> plain) -> std::unique_ptr<Stream> {
                auto tls = std::make_unique<TlsStream>(std::move(plain), ctx);
                if (!tls->Handshake(kWaitTimeout)) return nullptr;
                return tls;
            });
        else
            c.set_data_layer(nullptr);
        c.Reply(reply);
    });
}

TlsStream* ControlTls(FakeFtpConnection& connection) {
    return dynamic_cast<TlsStream*>(connection.control_stream().get());
}

TlsStream* DataTls(FakeFtpConnection& connection) {
    // Null without a data stream too, as casting a null pointer gives null.
    return dynamic_cast<TlsStream*>(connection.data_stream().get());
}

}  // namespace qnf::test
