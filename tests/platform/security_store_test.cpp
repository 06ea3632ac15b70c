// The personal store of client certificates, the issuer-list search, and a
// client certificate offered when the server asks for one.
#include <gtest/gtest.h>

#include "platform/security_internal.h"
#include "support/security_test_peer.h"

namespace qnf::test {
namespace {
namespace detail = platform::security::detail;

TEST(SecurityStore, LocationFollowsTheEnvironment) {
    struct Case {
        const char* certs;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    for (const Case& c : {
             Case{"/srv/me/client.pem", "/cfg", "/home/u", "/srv/me/client.pem"},
             Case{nullptr, "/cfg", "/home/u", "/cfg/qnfcli32/client-certs.pem"},
             Case{"", "", "/home/u", "/home/u/.config/qnfcli32/client-certs.pem"},
             Case{nullptr, "relative", "/home/u", "/home/u/.config/qnfcli32/client-certs.pem"},
         }) {
        EnvVar certs("QNF_CLIENT_CERTS", c.certs);
        EnvVar xdg("XDG_CONFIG_HOME", c.xdg);
        EnvVar home("HOME", c.home);
        // The path has to be worked out from the environment on each call; a value kept from the
        // first row would fail the second.
        EXPECT_EQ(detail::PersonalStorePath(), c.expected);
    }
}

TEST(SecurityStore, AbsentFileMeansNoStore) {
    TempDir dir;
    std::string missing = dir.path() + "/none.pem";
    EnvVar certs("QNF_CLIENT_CERTS", missing.c_str());
    // A file that cannot be found gives a null store, not an empty one, so callers need a null
    // check before they search.
    EXPECT_EQ(sp::CertOpenSystemStoreA(0, "MY"), nullptr);
}

// Two client chains from two CAs, a certificate without key and a server-only
// one, in the order a person might paste them.
struct PersonalStore {
    // Members are built in declaration order and later ones use earlier ones: keys before the
    // certificates they sign, certificates before the file, the file before the variable that
    // names it, and that variable before the store is opened. Keep this order when adding members.
    TempDir dir;
    Key caAKey = NewKey(), interKey = NewKey(), caBKey = NewKey();
    Cert caA =
        MakeCert(Profile({{"CN", "Client Root A"}}, "", true), caAKey.get(), nullptr, nullptr);
    // The last two arguments are the issuer and its key, so Client Root A signs this one; the
    // roots pass null for both.
    Cert inter = MakeCert(Profile({{"CN", "Client Intermediate A"}}, "", true), interKey.get(),
                          caA.get(), caAKey.get());
    Cert caB =
        MakeCert(Profile({{"CN", "Client Root B"}}, "", true), caBKey.get(), nullptr, nullptr);
    Key keyA = NewKey(), keyB = NewKey(), keyD = NewKey(), looseKey = NewKey();
    Cert leafA = MakeCert(Profile({{"CN", "Leaf A"}}), keyA.get(), inter.get(), interKey.get());
    Cert leafB = MakeCert(Profile({{"CN", "Leaf B"}}), keyB.get(), caB.get(), caBKey.get());
    // Its key is left out of the file below, which makes this the certificate without a key.
    Cert loose = MakeCert(Profile({{"CN", "Loose"}}), looseKey.get(), caB.get(), caBKey.get());
    // Runs in the middle of member construction, so it may use keyD, caB and caBKey because they
    // are declared above.
    Cert leafD = ServerOnly();
    // Searches report in this order. Key B stands before its certificate, key A after its leaf
    // with the intermediate between, and key D right behind its leaf, so keys must be paired by
    // content and not by position. The roots are left out, so chains end below them.
    std::string file = dir.File(
        "client-certs.pem", "Comment lines are skipped.\n" + Pem(loose.get()) + Pem(keyB.get()) +
                                Pem(leafB.get()) + Pem(leafA.get()) + Pem(inter.get()) +
                                Pem(keyA.get()) + Pem(leafD.get()) + Pem(keyD.get()));
    EnvVar location{"QNF_CLIENT_CERTS", file.c_str()};
    sp::HCERTSTORE store = sp::CertOpenSystemStoreA(0, "MY");

    // The body runs before the members are destroyed, so the store closes while the file and the
    // variable still exist.
    ~PersonalStore() { sp::CertCloseStore(store, 0); }

    Cert ServerOnly() {
        CertProfile profile = Profile({{"CN", "Leaf D"}});
        // With this usage a search for client authentication passes the leaf over, while a search
        // without a usage returns it.
        profile.extendedUsage = "serverAuth";
        return MakeCert(profile, keyD.get(), caB.get(), caBKey.get());
    }
};

std::string CommonName(sp::PCCERT_CONTEXT cert) {
    // The longest name used here, "Client Intermediate A", has 21 characters, so 64 bytes leave
    // ample room.
    char name[64];
    sp::CertGetNameStringA(cert, sp::CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, sizeof name);
    return name;
}

// The end certificates (and chain lengths) the issuer search finds, in order.
std::vector<std::string> FindAll(sp::HCERTSTORE store, std::vector<Bytes> issuers,
                                 const char* usage = sp::szOID_PKIX_KP_CLIENT_AUTH) {
    std::vector<sp::CERT_NAME_BLOB> blobs;
    // The blobs point into the byte vectors of the by-value parameter, so they stay valid until
    // the function returns. `blobs` must be complete before its data pointer goes into `para`,
    // since growing it could move the array.
    for (Bytes& issuer : issuers)
        blobs.push_back({static_cast<sp::ULONG>(issuer.size()), issuer.data()});
    sp::CERT_CHAIN_FIND_BY_ISSUER_PARA para{};
    para.cbSize = sizeof para;
    para.pszUsageIdentifier = usage;
    para.cIssuer = static_cast<sp::ULONG>(blobs.size());
    para.rgIssuer = blobs.data();
    std::vector<std::string> found;
    sp::PCCERT_CHAIN_CONTEXT chain = nullptr;
    // Passing the last chain back makes the search go on behind it, and null ends the loop.
    while ((chain = sp::CertFindChainInStore(store, sp::X509_ASN_ENCODING, 0,
                                             sp::CERT_CHAIN_FIND_BY_ISSUER, &para, chain))) {
        const sp::CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
        // Element 0 is the end certificate and the count includes it, so Leaf A with its
        // intermediate reads "Leaf A/2".
        found.push_back(CommonName(simple->rgpElement[0]->pCertContext) + "/" +
                        std::to_string(simple->cElement));
    }
    return found;
}

TEST(SecurityStore, IssuerListSearch) {
    PersonalStore ps;
    ASSERT_NE(ps.store, nullptr);
    using V = std::vector<std::string>;
    // Through the intermediate: the root's name is the intermediate's issuer.
    EXPECT_EQ(FindAll(ps.store, {NameDer(ps.caA.get())}), (V{"Leaf A/2"}));
    // The intermediate is the direct issuer of Leaf A, so its name matches as well as the root's
    // does.
    EXPECT_EQ(FindAll(ps.store, {NameDer(ps.inter.get())}), (V{"Leaf A/2"}));
    // Leaf D is for servers only; the loose certificate has no key.
    EXPECT_EQ(FindAll(ps.store, {NameDer(ps.caB.get())}), (V{"Leaf B/1"}));
    // Without a usage Leaf D counts too; Loose still stays out because it has no key.
    EXPECT_EQ(FindAll(ps.store, {NameDer(ps.caB.get())}, nullptr), (V{"Leaf B/1", "Leaf D/1"}));
    // An empty issuer list sets no limit on the issuer.
    EXPECT_EQ(FindAll(ps.store, {}), (V{"Leaf B/1", "Leaf A/2"}));
    // Naming A before B still yields Leaf B first: the order comes from the store and not from the
    // issuer list.
    EXPECT_EQ(FindAll(ps.store, {NameDer(ps.caA.get()), NameDer(ps.caB.get())}),
              (V{"Leaf B/1", "Leaf A/2"}));
    // Leaf A's own subject does not count as an issuer, so its name finds nothing.
    EXPECT_EQ(FindAll(ps.store, {NameDer(ps.leafA.get())}), V{});
}

TEST(SecurityStore, EnumeratesEveryCertificate) {
    PersonalStore ps;
    ASSERT_NE(ps.store, nullptr);
    std::vector<std::string> names;
    sp::PCCERT_CONTEXT cert = nullptr;
    while ((cert = sp::CertFindCertificateInStore(ps.store, sp::X509_ASN_ENCODING, 0,
                                                  sp::CERT_FIND_ANY, nullptr, cert)))
        names.push_back(CommonName(cert));
    // Plain enumeration applies neither the key nor the usage test, so Loose, the intermediate and
    // Leaf D appear, in file order.
    EXPECT_EQ(names, (std::vector<std::string>{"Loose", "Leaf B", "Leaf A", "Client Intermediate A",
                                               "Leaf D"}));
    // The lower-case text still finds Leaf A, so the subject match ignores case. The null at the
    // end starts the search from the beginning.
    cert = sp::CertFindCertificateInStore(ps.store, sp::X509_ASN_ENCODING, 0,
                                          sp::CERT_FIND_SUBJECT_STR_A, "leaf a", nullptr);
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(CommonName(cert), "Leaf A");
    sp::CertFreeCertificateContext(cert);
}

TEST(SecurityStore, CertificatesOutliveTheClosedStore) {
    PersonalStore ps;
    sp::PCCERT_CONTEXT cert = sp::CertFindCertificateInStore(
        ps.store, sp::X509_ASN_ENCODING, 0, sp::CERT_FIND_SUBJECT_STR_A, "Leaf B", nullptr);
    ASSERT_NE(cert, nullptr);
    // Closing succeeds although a certificate from the store is still held.
    EXPECT_EQ(sp::CertCloseStore(ps.store, 0), 1);
    // Keeps the fixture's destructor from closing the same store a second time.
    ps.store = nullptr;
    EXPECT_EQ(CommonName(cert), "Leaf B");
    sp::CredHandle cred{};
    EXPECT_TRUE(Acquire(&cred, 0, cert));  // its key is still there
    sp::FreeCredentialsHandle(&cred);
    sp::CertFreeCertificateContext(cert);
}

TEST(SecurityStore, CredentialsNeedACertificateWithKey) {
    sp::CredHandle cred{};
    PersonalStore ps;
    sp::PCCERT_CONTEXT loose = sp::CertFindCertificateInStore(
        ps.store, sp::X509_ASN_ENCODING, 0, sp::CERT_FIND_SUBJECT_STR_A, "Loose", nullptr);
    ASSERT_NE(loose, nullptr);
    // The refusal comes when credentials are acquired, before a handshake could start with a
    // certificate that cannot sign.
    EXPECT_FALSE(Acquire(&cred, 0, loose));
    sp::CertFreeCertificateContext(loose);
}

// What the library does on SEC_I_INCOMPLETE_CREDENTIALS: the issuers the
// server named, the first chain of the store for them, new credentials.
void ChooseFromStore(Client& c, sp::HCERTSTORE store) {
    sp::SecPkgContext_IssuerListInfoEx issuers{};
    // A failed ASSERT here leaves this helper and not the calling test; the handshake would go on
    // with the old credentials.
    ASSERT_EQ(sp::QueryContextAttributesA(&c.ctx, sp::SECPKG_ATTR_ISSUER_LIST_EX, &issuers),
              sp::SEC_E_OK);
    sp::CERT_CHAIN_FIND_BY_ISSUER_PARA para{};
    para.cbSize = sizeof para;
    para.pszUsageIdentifier = sp::szOID_PKIX_KP_CLIENT_AUTH;
    para.cIssuer = issuers.cIssuers;
    // The search borrows the issuer array, so it is freed after the loop and not before.
    para.rgIssuer = issuers.aIssuers;
    sp::PCCERT_CHAIN_CONTEXT chain = nullptr;
    // A null store skips the search. If no chain yields credentials, c.cred stays as it was and
    // the client goes on without a certificate.
    while (store &&
           (chain = sp::CertFindChainInStore(store, sp::X509_ASN_ENCODING, 0,
                                             sp::CERT_CHAIN_FIND_BY_ISSUER, &para, chain))) {
        sp::CredHandle fresh{};
        if (Acquire(&fresh, 0, chain->rgpChain[0]->rgpElement[0]->pCertContext)) {
            // The old handle is released before it is overwritten; the Client's destructor later
            // frees the new one.
            sp::FreeCredentialsHandle(&c.cred);
            c.cred = fresh;
            // Leaving the loop early means this chain is not handed back to the search, so it is
            // freed here, after Acquire has used its certificate.
            sp::CertFreeCertificateChain(chain);
            break;
        }
    }
    sp::FreeContextBuffer(issuers.aIssuers);
}

// The parameter is the TLS version, set as both minimum and maximum so that each run is pinned to
// one version.
class SecurityClientCertificate : public ::testing::TestWithParam<int> {};

TEST_P(SecurityClientCertificate, OfferedWhenTheServerAsksForItsIssuer) {
    Pki pki;
    PersonalStore ps;
    ServerOptions options;
    options.minVersion = options.maxVersion = GetParam();
    options.requestClientCert = true;
    // Naming the root means the match has to pass through the intermediate, and Leaf A must be
    // picked although Leaf B comes first in the file.
    options.clientCa = ps.caA.get();
    ServerContext serverCtx(pki.server.get(), pki.serverKey.get(), options);
    Server server(serverCtx);
    Client client;
    ASSERT_TRUE(Acquire(&client.cred));
    ASSERT_EQ(
        Handshake(client, server, "localhost", 0, [&](Client& c) { ChooseFromStore(c, ps.store); }),
        sp::SEC_E_OK);
    // One request is enough: the provider does not ask again once it has the new credentials.
    EXPECT_EQ(client.credentialRequests, 1);
    X509* presented = SSL_get0_peer_certificate(server.ssl());
    ASSERT_NE(presented, nullptr);
    EXPECT_EQ(X509_cmp(presented, ps.leafA.get()), 0);
    // On the server side OpenSSL leaves the peer's own certificate out of this list, which is why
    // the leaf is checked separately.
    STACK_OF(X509)* sent = SSL_get_peer_cert_chain(server.ssl());
    ASSERT_NE(sent, nullptr);
    bool intermediateSent = false;
    for (int i = 0; i < sk_X509_num(sent); ++i)
        intermediateSent |= X509_cmp(sk_X509_value(sent, i), ps.inter.get()) == 0;
    EXPECT_TRUE(intermediateSent);
    // The channel works afterwards.
    server.Write("230 in\r\n");
    EXPECT_EQ(ReceiveAll(client, server), "230 in\r\n");
}

TEST_P(SecurityClientCertificate, HandshakeGoesOnWithoutOne) {
    Pki pki;
    ServerOptions options;
    options.minVersion = options.maxVersion = GetParam();
    options.requestClientCert = true;
    options.clientCa = pki.ca.get();
    ServerContext serverCtx(pki.server.get(), pki.serverKey.get(), options);
    TempDir dir;
    std::string missing = dir.path() + "/none.pem";
    EnvVar location("QNF_CLIENT_CERTS", missing.c_str());
    sp::HCERTSTORE none = sp::CertOpenSystemStoreA(0, "MY");
    ASSERT_EQ(none, nullptr);

    Server server(serverCtx);
    Client client;
    ASSERT_TRUE(Acquire(&client.cred));
    ASSERT_EQ(
        Handshake(client, server, "localhost", 0, [&](Client& c) { ChooseFromStore(c, none); }),
        sp::SEC_E_OK);
    EXPECT_EQ(client.credentialRequests, 1);
    EXPECT_EQ(SSL_get0_peer_certificate(server.ssl()), nullptr);

    // A store whose chains are for other issuers changes nothing either.
    PersonalStore ps;
    // A Server holds a single connection, so the second handshake needs its own. The request names
    // pki.ca, which issued none of the store's chains.
    Server second(serverCtx);
    Client other;
    ASSERT_TRUE(Acquire(&other.cred));
    // A chunk of 1 hands the client one byte per receive, so the credentials request is also
    // reached by way of many incomplete messages.
    ASSERT_EQ(
        Handshake(other, second, "localhost", 1, [&](Client& c) { ChooseFromStore(c, ps.store); }),
        sp::SEC_E_OK);
    EXPECT_EQ(SSL_get0_peer_certificate(second.ssl()), nullptr);
}

TEST(SecurityStore, NoCredentialRequestWhenTheServerAsksNothing) {
    Pki pki;
    ServerContext serverCtx(pki.server.get(), pki.serverKey.get(), {});
    Server server(serverCtx);
    Client client;
    ASSERT_TRUE(Acquire(&client.cred));
    ASSERT_EQ(Handshake(client, server, "localhost"), sp::SEC_E_OK);
    EXPECT_EQ(client.credentialRequests, 0);
    sp::SecPkgContext_IssuerListInfoEx issuers{};
    // The query succeeds even though no request came, and reports a count of zero.
    ASSERT_EQ(sp::QueryContextAttributesA(&client.ctx, sp::SECPKG_ATTR_ISSUER_LIST_EX, &issuers),
              sp::SEC_E_OK);
    EXPECT_EQ(issuers.cIssuers, 0u);
}

INSTANTIATE_TEST_SUITE_P(Versions, SecurityClientCertificate,
                         ::testing::Values(TLS1_2_VERSION, TLS1_3_VERSION), [](const auto& info) {
                             // Two values are told apart here; a third version would need its own
                             // name, since test names must be unique.
                             return std::string(info.param == TLS1_3_VERSION ? "tls13" : "tls12");
                         });

}  // namespace
}  // namespace qnf::test
