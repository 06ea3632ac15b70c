// TLS for the fake FTP server: a Stream that runs OpenSSL's server side over another Stream
// through memory BIOs, so a test decides how the encrypted bytes are cut into segments.
//
//   FakeTls tls;                         // a throw-away CA, trusted through SSL_CERT_FILE
//   server.Do(tls.Start())               // implicit TLS: handshake before the greeting
//         .Greet("220 ready");
//   server.On("AUTH", tls.Auth());       // explicit TLS: 234, then the handshake
//   server.On("PBSZ", "200 PBSZ=0");
//   server.On("PROT", tls.Prot());       // 200, and data connections use TLS from then on
#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <string_view>

#include "support/fake_ftp_server.h"
#include "support/test_pki.h"

namespace qnf::test {

class TlsStream : public Stream {
  public:
    TlsStream(std::unique_ptr<Stream> inner, SSL_CTX* ctx);
    ~TlsStream() override;
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    // The server side of the handshake; false when the client went away or failed it.
    // `hold_final`: the last flight is kept (Flush sends it with whatever follows).
    bool Handshake(Millis timeout, bool hold_final = false);

    // While held, encrypted output is kept; Flush() then sends it in one write.
    void Hold() { holding_ = true; }
    bool Flush();
    // Encrypted bytes as they are, for records cut where a test wants.
    bool WriteRaw(std::string_view bytes) { return inner_->Write(bytes); }
    // One record holding `bytes`, encrypted and kept (not sent).
    std::string Seal(std::string_view bytes);
    // The close notification alone, joined to whatever is held; the TCP
    // connection stays open.
    void SendCloseNotify() { SSL_shutdown(ssl_); }
    // Close() sends a close notification first unless this is cleared.
    void set_close_notify(bool on) { close_notify_ = on; }
    // Whether the client's close notification arrived.
    bool peer_closed() const { return peer_closed_; }
    // The server side's connection, for what the client presented.
    SSL* ssl() const { return ssl_; }

    WaitResult WaitReadable(Millis timeout) override;
    long Read(void* buffer, std::size_t size) override;
    bool Write(std::string_view bytes) override;
    void Close() override;
    void Reset() override;

  private:
    bool Pump();             // sends what OpenSSL produced, unless held
    bool Feed(Millis wait);  // reads from the inner stream into OpenSSL

    std::unique_ptr<Stream> inner_;
    SSL* ssl_;
    BIO* in_;
    BIO* out_;
    bool holding_ = false;
    bool close_notify_ = true;
    bool peer_closed_ = false;
    std::string held_;
};

// The TLS side of a fake server: a CA and a server certificate for 127.0.0.1 and
// localhost (or another name), trusted through SSL_CERT_FILE while it lives.
class FakeTls {
  public:
    explicit FakeTls(std::string cert_host = "", int max_version = TLS1_3_VERSION);
    ~FakeTls();

    SSL_CTX* ctx() const { return ctx_; }
    const Pki& pki() const { return pki_; }

    // Wraps the control connection and runs the handshake.
    static TlsStream* Wrap(FakeFtpConnection& connection, SSL_CTX* ctx);
    // A script step: implicit TLS on the control connection.
    Step Start() const;
    // AUTH: `reply`, then the handshake.
    Response Auth(std::string reply = "234 AUTH ok.") const;
    // PROT: `reply`; the data connections after it are TLS (P) or plain (C).
    Response Prot(std::string reply = "200 PROT ok.") const;

  private:
    Pki pki_;
    Key key_;
    Cert cert_;
    SSL_CTX* ctx_ = nullptr;
};

// The connection's control stream as TLS (null when it is plain).
TlsStream* ControlTls(FakeFtpConnection& connection);
TlsStream* DataTls(FakeFtpConnection& connection);

}  // namespace qnf::test
