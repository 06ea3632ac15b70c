// Client certificates from the personal store ($QNF_CLIENT_CERTS) for servers that ask for
// one: the chain whose issuer the server names is presented; with no such chain, or no store,
// the handshake and the session go on without a certificate.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>

#include "qnfcli32.h"
#include "security/provider.h"
#include "support/real_servers.h"
#include "support/test_pki.h"
#include "support/tls_fixture.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kClientName = "qnf client A";
constexpr const char* kOtherName = "qnf client B";

CertProfile ClientSpec(const char* common_name) {
    CertProfile profile = Profile({{"CN", common_name}});
    profile.extendedUsage = "clientAuth";
    return profile;
}

// Two throw-away client CAs, each with one client certificate, and personal stores made of
// them. Servers name `ca` in their requests; `otherCa` is a stranger to them.
struct ClientPki {
    TempDir dir;
    Key caKey = NewKey();
    Cert ca = MakeCert(Profile({{"CN", "qnf client CA"}}, "", true), caKey.get(), nullptr, nullptr);
    Key otherCaKey = NewKey();
    Cert otherCa = MakeCert(Profile({{"CN", "qnf other client CA"}}, "", true), otherCaKey.get(),
                            nullptr, nullptr);
    Key key = NewKey();
    Cert leaf = MakeCert(ClientSpec(kClientName), key.get(), ca.get(), caKey.get());
    Key otherKey = NewKey();
    Cert otherLeaf =
        MakeCert(ClientSpec(kOtherName), otherKey.get(), otherCa.get(), otherCaKey.get());

    std::string caFile = dir.File("client-ca.pem", Pem(ca.get()));
    // The stranger's chain first, so that taking the first chain of the store would be wrong.
    std::string bothStore = dir.File(
        "both.pem", Pem(otherLeaf.get()) + Pem(otherKey.get()) + Pem(leaf.get()) + Pem(key.get()));
    std::string otherStore = dir.File("other.pem", Pem(otherLeaf.get()) + Pem(otherKey.get()));
    std::string noStore = dir.path() + "/absent.pem";
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// How vsftpd's debug_ssl log names a client certificate: its SHA-256 digest, bytes in decimal.
std::string VsftpdDigest(X509* cert) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    X509_digest(cert, EVP_sha256(), digest, &size);
    std::string out = "Cert digest:";
    for (unsigned int i = 0; i < size; ++i) out += " " + std::to_string(digest[i]);
    return out;
}

std::string ReadAll(HCLIENT h, const char* name) {
    if (FtpOpenFileA(h, name, FTP_FILE_READ) == FTP_ERROR)
        return "<open error " + std::to_string(FtpGetLastError()) + ">";
    std::string bytes;
    char buffer[16384];
    int n;
    while ((n = FtpRead(h, buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
    if (FtpCloseFile(h) == FTP_ERROR)
        return "<close error " + std::to_string(FtpGetLastError()) + ">";
    return bytes;
}

// The library reads the personal store once per process, when it binds the provider at the
// first secure connection. Tests share a process, so each unbinds it (no client may be left)
// and names its store; the next secure connection reads that one.
class StoreScope {
  public:
    explicit StoreScope(const std::string& store) : location_("QNF_CLIENT_CERTS", store.c_str()) {
        UnloadSecurityProvider();
    }
    // The binding forgets this store, so that later tests read theirs.
    ~StoreScope() { UnloadSecurityProvider(); }
    StoreScope(const StoreScope&) = delete;
    StoreScope& operator=(const StoreScope&) = delete;

  private:
    EnvVar location_;
};

// ---- Real servers ----------------------------------------------------------------------

class RealClientCertificate : public ::testing::TestWithParam<ServerKind> {
  protected:
    void TearDown() override { End(); }

    void StartServer(bool required) {
        ClientCertificates clients{pki.caFile, required};
        if (auto why = RealServer::Unavailable(GetParam(), Tls::kExplicit, "", clients)) {
            if (RealServersRequired()) FAIL() << *why;
            GTEST_SKIP() << *why;
        }
        ASSERT_TRUE(server.Start(GetParam(), Tls::kExplicit, "", clients)) << server.error();
        trust.emplace("SSL_CERT_FILE", server.ca_file().c_str());
    }

    void Begin(const std::string& store) {
        End();
        location.emplace(store);
        ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
        initialized = true;
    }
    void End() {
        if (h != INVALID_CLIENT) FtpDisconnect(h);
        h = INVALID_CLIENT;
        if (initialized) FtpUninitialize();
        initialized = false;
        location.reset();
    }

    HCLIENT Connect() {
        return FtpConnectExA("127.0.0.1", server.port(), 10,
                             FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH);
    }

    // Login, a listing and a download, each over TLS.
    void Session() {
        std::string bytes = Pattern(70000, 3);
        fs::path file = fs::path(server.root()) / "small.bin";
        std::ofstream(file, std::ios::binary) << bytes;
        ASSERT_TRUE(OwnLike(file, server.root()));

        h = Connect();
        ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
        ASSERT_EQ(FtpLoginA(h, server.user().c_str(), server.password().c_str(), nullptr), 230)
            << FtpGetLastError();
        ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
        ASSERT_NE(FtpOpenDirectoryA(h, ""), FTP_ERROR) << FtpGetLastError();
        bool listed = false;
        FTPFILESTATUSA status{};
        for (BOOL more = FtpGetFirstFileA(h, &status); more; more = FtpGetNextFileA(h, &status))
            listed |= std::string(status.szFileName) == "small.bin";
        FtpCloseDirectory(h);
        EXPECT_TRUE(listed);
        EXPECT_EQ(ReadAll(h, "small.bin"), bytes);
        FtpDisconnect(h);
        h = INVALID_CLIENT;
    }

    // What the server logged of client certificates: each handshake that got `cert`, and each
    // that got none.
    struct Seen {
        std::size_t with = 0;
        std::size_t without = 0;
        std::size_t others = 0;  // handshakes that got some other certificate
        std::string log;
    };
    Seen ServerSaw(X509* cert, const char* common_name, X509* other, const char* other_name) const {
        Seen seen;
        if (GetParam() == ServerKind::kVsftpd) {
            std::string& log = seen.log = ReadText(server.log_file());
            seen.without = Count(log, ", no cert\"");
            seen.with = Count(log, VsftpdDigest(cert) + "\"");
            seen.others = Count(log, VsftpdDigest(other) + "\"");
            EXPECT_EQ(Count(log, "CERT PRESENTED"), seen.with + seen.others);
        } else {
            std::string& log = seen.log = ReadText(server.tls_log_file());
            seen.with = Count(log, std::string("Client: CN = ") + common_name + "\n");
            seen.others = Count(log, std::string("Client: CN = ") + other_name + "\n");
            // proftpd names the certificate on the control connection only; data connections
            // resume its session.
            std::size_t control =
                Count(log, " connection accepted") - Count(log, " data connection accepted");
            seen.without = control - seen.with - seen.others;
        }
        return seen;
    }
    Seen ServerSaw() const {
        return ServerSaw(pki.leaf.get(), kClientName, pki.otherLeaf.get(), kOtherName);
    }

    ClientPki pki;
    RealServer server;
    std::optional<EnvVar> trust;
    std::optional<StoreScope> location;
    HCLIENT h = INVALID_CLIENT;
    bool initialized = false;
};

TEST_P(RealClientCertificate, PresentedWhenTheServerNamesItsIssuer) {
    StartServer(false);
    Begin(pki.bothStore);
    Session();
    Seen seen = ServerSaw();
    EXPECT_GE(seen.with, 1u) << seen.log;
    EXPECT_EQ(seen.without, 0u) << seen.log;
    EXPECT_EQ(seen.others, 0u) << seen.log;
}

// A server that refuses clients without a valid certificate from its CA lets this one in.
TEST_P(RealClientCertificate, RequiredCertificateLetsTheSessionIn) {
    StartServer(true);
    Begin(pki.bothStore);
    Session();
    Seen seen = ServerSaw();
    EXPECT_GE(seen.with, 1u) << seen.log;

    // The same server without a store refuses, so the session above owed its success to the
    // certificate. With TLS 1.3 the refusal may come only after the client's last flight.
    Begin(pki.noStore);
    h = Connect();
    EXPECT_TRUE(h == INVALID_CLIENT ||
                FtpLoginA(h, server.user().c_str(), server.password().c_str(), nullptr) != 230);
}

TEST_P(RealClientCertificate, HandshakeGoesOnWithoutAStore) {
    StartServer(false);
    Begin(pki.noStore);
    Session();
    Seen seen = ServerSaw();
    EXPECT_EQ(seen.with + seen.others, 0u) << seen.log;
    EXPECT_GE(seen.without, 1u) << seen.log;
}

TEST_P(RealClientCertificate, NoCertificateFromAnIssuerTheServerDoesNotName) {
    StartServer(false);
    Begin(pki.otherStore);
    Session();
    Seen seen = ServerSaw();
    EXPECT_EQ(seen.with + seen.others, 0u) << seen.log;
    EXPECT_GE(seen.without, 1u) << seen.log;
}

INSTANTIATE_TEST_SUITE_P(Servers, RealClientCertificate,
                         ::testing::Values(ServerKind::kVsftpd, ServerKind::kProftpd),
                         [](const auto& info) { return std::string(ServerName(info.param)); });

// ---- The fake server ---------------------------------------------------------------------

// The fake server asks for a certificate issued by the client CA; "SITE PEER" notes what the
// control connection got.
class FakeClientCertificate : public TlsTest, public ::testing::WithParamInterface<int> {
  protected:
    void Serve(FakeTls& tls) {
        SSL_CTX_set_verify(tls.ctx(), SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });
        STACK_OF(X509_NAME)* names = sk_X509_NAME_new_null();
        sk_X509_NAME_push(names, X509_NAME_dup(X509_get_subject_name(pki.ca.get())));
        SSL_CTX_set_client_CA_list(tls.ctx(), names);
        ServeExplicit(tls);
        server.On("SITE", [this](FakeFtpConnection& connection, const std::string&) {
            TlsStream* control = ControlTls(connection);
            X509* got = control != nullptr ? SSL_get0_peer_certificate(control->ssl()) : nullptr;
            {
                std::lock_guard<std::mutex> guard(lock);
                asked = true;
                if (got != nullptr) X509_up_ref(got);
                peer.reset(got);
            }
            connection.Reply("200 noted");
        });
    }

    // What the control connection presented, after login and "SITE PEER".
    std::optional<Cert> PresentedBy(const std::string& store) {
        FtpUninitialize();
        StoreScope scope(store);
        EXPECT_TRUE(FtpInitializeA(nullptr, nullptr));
        {
            std::lock_guard<std::mutex> guard(lock);
            asked = false;
            peer.reset();
        }
        HCLIENT h = ConnectAndLogin();
        EXPECT_NE(h, INVALID_CLIENT) << LastError();
        if (h == INVALID_CLIENT) return std::nullopt;
        EXPECT_EQ(FtpCommandA(h, "SITE", "PEER"), 200);
        FtpDisconnect(h);
        FtpUninitialize();  // no client left when the scope unbinds
        EXPECT_TRUE(FtpInitializeA(nullptr, nullptr));
        std::lock_guard<std::mutex> guard(lock);
        if (!asked) return std::nullopt;
        return std::move(peer);
    }

    ClientPki pki;
    std::mutex lock;
    bool asked = false;
    Cert peer;
};

TEST_P(FakeClientCertificate, PresentsTheChainWhoseIssuerTheServerNames) {
    FakeTls tls("", GetParam());
    Serve(tls);
    std::optional<Cert> got = PresentedBy(pki.bothStore);
    ASSERT_TRUE(got.has_value());
    ASSERT_NE(got->get(), nullptr) << "no certificate presented";
    EXPECT_EQ(X509_cmp(got->get(), pki.leaf.get()), 0);
}

TEST_P(FakeClientCertificate, PresentsNoneWithoutAMatchingChain) {
    FakeTls tls("", GetParam());
    Serve(tls);
    for (const std::string& store : {pki.otherStore, pki.noStore}) {
        SCOPED_TRACE(store);
        std::optional<Cert> got = PresentedBy(store);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->get(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, FakeClientCertificate,
                         ::testing::Values(TLS1_2_VERSION, TLS1_3_VERSION), [](const auto& info) {
                             return std::string(info.param == TLS1_3_VERSION ? "tls13" : "tls12");
                         });

}  // namespace
}  // namespace qnf::test
