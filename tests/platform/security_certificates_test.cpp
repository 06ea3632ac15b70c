// Certificate checks of the server's certificate (chain building against
// SSL_CERT_FILE, the SSL policy by host name) and the rendering of names.
#include <gtest/gtest.h>

#include "support/security_test_peer.h"

namespace qnf::test {
namespace {

std::u16string Wide(const std::string& text) {
    // Widens byte by byte, which is right for ASCII and so for the host names used here.
    return std::u16string(text.begin(), text.end());
}

// The server's certificate as the handshake delivered it.
struct RemoteCert {
    sp::PCCERT_CONTEXT cert = nullptr;
    // Gives back the reference that FetchRemote obtained. The struct is handed around by
    // reference, since a copy would release the same context twice.
    ~RemoteCert() { sp::CertFreeCertificateContext(cert); }
};

// Runs a handshake between a server and a client in this process and returns the certificate the
// client received. It comes back even when expired or from an unknown CA, so judging it is left to
// Check. The chain, which may be null, lists further certificates for the server to send. Client
// and server are gone on return, while the context in out stays usable.
bool FetchRemote(X509* cert, EVP_PKEY* key, STACK_OF(X509) * chain, RemoteCert& out) {
    ServerOptions options;
    options.chain = chain;
    ServerContext serverCtx(cert, key, options);
    Server server(serverCtx);
    Client client;
    if (!Acquire(&client.cred)) return false;
    if (Handshake(client, server, "localhost") != sp::SEC_E_OK) return false;
    return sp::QueryContextAttributesA(&client.ctx, sp::SECPKG_ATTR_REMOTE_CERT_CONTEXT,
                                       &out.cert) == sp::SEC_E_OK &&
           out.cert != nullptr;
}

struct PolicyResult {
    sp::ULONG error = 0;
    sp::ULONG trust = 0;     // the chain's error status
    sp::ULONG elements = 0;  // of the simple chain
};

// What the library does after each handshake: the chain with the
// certificate's own store, then the SSL policy for the host name.
PolicyResult Check(sp::PCCERT_CONTEXT cert, const std::string& host, sp::ULONG ignore = 0) {
    PolicyResult result;
    sp::CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    sp::PCCERT_CHAIN_CONTEXT chain = nullptr;
    // The certificate's own store holds what else the server sent. Without it an intermediate
    // could not be found and the chain would end early.
    EXPECT_EQ(sp::CertGetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &para, 0,
                                          nullptr, &chain),
              1);
    if (chain == nullptr) return result;
    // The policy parameters hold just a pointer to these characters, so the string has to live
    // until the policy call is over.
    std::u16string name = Wide(host);
    sp::SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{sizeof ssl, sp::AUTHTYPE_SERVER, ignore, name.data()};
    sp::CERT_CHAIN_POLICY_PARA policy{sizeof policy, 0, &ssl};
    sp::CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    // A return of 1 says that the policy was evaluated, not that the certificate passed. The
    // verdict is in dwError, so this holds for the faulty certificates as well.
    EXPECT_EQ(
        sp::CertVerifyCertificateChainPolicy(sp::CERT_CHAIN_POLICY_SSL, chain, &policy, &status),
        1);
    result.error = status.dwError;
    // The status and the element count lie inside the chain and are copied out before it is freed.
    result.trust = chain->TrustStatus.dwErrorStatus;
    EXPECT_EQ(chain->cChain, 1u);
    result.elements = chain->rgpChain[0]->cElement;
    // The chain starts with the certificate that was asked about; the encoded sizes are compared
    // to confirm it.
    EXPECT_EQ(chain->rgpChain[0]->rgpElement[0]->pCertContext->cbCertEncoded, cert->cbCertEncoded);
    sp::CertFreeCertificateChain(chain);
    return result;
}

// One certificate, the host name it is checked for and the expected policy error, where 0 means
// accepted.
struct CertCase {
    const char* name;
    // Alternative names in OpenSSL's notation, with DNS: or IP: before each.
    const char* sans;
    const char* host;
    // Picks the signer: the CA of Pki, or a second one that is not among the trusted roots.
    bool trusted;
    long notBefore, notAfter;  // seconds from now
    const char* usage;
    sp::ULONG expected;
};

// By name: gtest would otherwise print the bytes of the case, padding too.
void PrintTo(const CertCase& c, std::ostream* os) {
    *os << c.name;
}

class SecurityCertificateCheck : public ::testing::TestWithParam<CertCase> {};

TEST_P(SecurityCertificateCheck, PolicyReportsTheFault) {
    const CertCase& c = GetParam();
    Pki pki;
    Key otherKey = NewKey();
    // Made without an issuer, so it signs itself and is a complete root that nobody trusts.
    Cert otherCa =
        MakeCert(Profile({{"CN", "Unknown CA"}}, "", true), otherKey.get(), nullptr, nullptr);
    CertProfile profile = Profile({{"CN", "server"}}, c.sans);
    profile.notBefore = c.notBefore;
    profile.notAfter = c.notAfter;
    profile.extendedUsage = c.usage;
    Key key = NewKey();
    // Both branches use the same profile and key, so the signer is the sole difference between a
    // trusted and an untrusted case.
    Cert cert = c.trusted ? MakeCert(profile, key.get(), pki.ca.get(), pki.caKey.get())
                          : MakeCert(profile, key.get(), otherCa.get(), otherKey.get());
    RemoteCert remote;
    ASSERT_TRUE(FetchRemote(cert.get(), key.get(), nullptr, remote));
    EXPECT_EQ(Check(remote.cert, c.host).error, c.expected);
}

// Seconds in a day, 24 * 60 * 60. The validity limits lie at least a day from now, so a slow run
// cannot move a case across one.
constexpr long kDay = 86400;
// An address matches an IP entry but not the same digits in a DNS entry. A wildcard stands for
// exactly one whole label: *.example.test covers ftp.example.test, but not a.ftp.example.test, and
// f* is not accepted. A certificate that is not valid yet gives the same error as an expired one.
// Where faults meet, the untrusted root is reported before the dates, and the dates before the
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecurityCertificateCheck,
    ::testing::Values(
        CertCase{"ip", "DNS:localhost,IP:127.0.0.1", "127.0.0.1", true, -kDay, kDay, "", 0},
        CertCase{"dns", "DNS:localhost,IP:127.0.0.1", "localhost", true, -kDay, kDay, "", 0},
        CertCase{"dns_any_case", "DNS:localhost", "LocalHost", true, -kDay, kDay, "", 0},
        CertCase{"ipv6", "IP:::1", "::1", true, -kDay, kDay, "", 0},
        CertCase{"other_name", "DNS:localhost,IP:127.0.0.1", "ftp.example.test", true, -kDay, kDay,
                 "", sp::CERT_E_CN_NO_MATCH},
        CertCase{"other_ip", "DNS:localhost,IP:127.0.0.1", "127.0.0.2", true, -kDay, kDay, "",
                 sp::CERT_E_CN_NO_MATCH},
        CertCase{"ip_in_dns_name", "DNS:127.0.0.1", "127.0.0.1", true, -kDay, kDay, "",
                 sp::CERT_E_CN_NO_MATCH},
        CertCase{"wildcard", "DNS:*.example.test", "ftp.example.test", true, -kDay, kDay, "", 0},
        CertCase{"wildcard_one_label", "DNS:*.example.test", "a.ftp.example.test", true, -kDay,
                 kDay, "", sp::CERT_E_CN_NO_MATCH},
        CertCase{"partial_wildcard", "DNS:f*.example.test", "ftp.example.test", true, -kDay, kDay,
                 "", sp::CERT_E_CN_NO_MATCH},
        CertCase{"untrusted", "DNS:localhost", "localhost", false, -kDay, kDay, "",
                 sp::CERT_E_UNTRUSTEDROOT},
        CertCase{"expired", "DNS:localhost", "localhost", true, -2 * kDay, -kDay, "",
                 sp::CERT_E_EXPIRED},
        CertCase{"not_yet_valid", "DNS:localhost", "localhost", true, kDay, 2 * kDay, "",
                 sp::CERT_E_EXPIRED},
        CertCase{"client_only", "DNS:localhost", "localhost", true, -kDay, kDay, "clientAuth",
                 sp::CERT_E_WRONG_USAGE},
        // With several faults the chain's come before the name.
        CertCase{"expired_and_other_name", "DNS:localhost", "ftp.example.test", true, -2 * kDay,
                 -kDay, "", sp::CERT_E_EXPIRED},
        CertCase{"untrusted_and_expired", "DNS:localhost", "localhost", false, -2 * kDay, -kDay, "",
                 sp::CERT_E_UNTRUSTEDROOT}),
    [](const auto& info) { return std::string(info.param.name); });

// The certificate has two faults for other.test, its dates and its name. Each further flag removes
// the fault reported before, so the result goes from expired to wrong name to 0.
TEST(SecurityCertificates, IgnoreFlagsSkipTheirChecks) {
    Pki pki;
    CertProfile profile = Profile({{"CN", "server"}}, "DNS:localhost");
    profile.notBefore = -2 * kDay;
    profile.notAfter = -kDay;
    Key key = NewKey();
    Cert cert = MakeCert(profile, key.get(), pki.ca.get(), pki.caKey.get());
    RemoteCert remote;
    ASSERT_TRUE(FetchRemote(cert.get(), key.get(), nullptr, remote));
    EXPECT_EQ(Check(remote.cert, "other.test").error, sp::CERT_E_EXPIRED);
    EXPECT_EQ(Check(remote.cert, "other.test", sp::SECURITY_FLAG_IGNORE_CERT_DATE_INVALID).error,
              sp::CERT_E_CN_NO_MATCH);
    EXPECT_EQ(
        Check(remote.cert, "other.test",
              sp::SECURITY_FLAG_IGNORE_CERT_DATE_INVALID | sp::SECURITY_FLAG_IGNORE_CERT_CN_INVALID)
            .error,
        0u);
}

TEST(SecurityCertificates, IntermediateSentByTheServerCompletesTheChain) {
    Pki pki;
    Key interKey = NewKey();
    Cert inter = MakeCert(Profile({{"CN", "Test Intermediate"}}, "", true), interKey.get(),
                          pki.ca.get(), pki.caKey.get());
    Key key = NewKey();
    Cert leaf = MakeCert(Profile({{"CN", "leaf"}}, "DNS:localhost"), key.get(), inter.get(),
                         interKey.get());
    {
        STACK_OF(X509)* chain = sk_X509_new_null();
        // The stack borrows the certificate, as a push adds no reference. It is therefore released
        // with sk_X509_free, which leaves its members alone; inter still owns the certificate and
        // frees it later.
        sk_X509_push(chain, inter.get());
        RemoteCert remote;
        ASSERT_TRUE(FetchRemote(leaf.get(), key.get(), chain, remote));
        sk_X509_free(chain);
        PolicyResult result = Check(remote.cert, "localhost");
        EXPECT_EQ(result.error, 0u);
        EXPECT_EQ(result.trust, 0u);
        // Leaf, intermediate and root.
        EXPECT_EQ(result.elements, 3u);
    }
    {
        RemoteCert remote;  // the server leaves the intermediate out
        ASSERT_TRUE(FetchRemote(leaf.get(), key.get(), nullptr, remote));
        PolicyResult result = Check(remote.cert, "localhost");
        // The policy reports a chain that breaks off as an untrusted root. The chain's own status
        // tells the two apart, and it is tested by bit because other bits may be set beside this
        // one.
        EXPECT_EQ(result.error, sp::CERT_E_UNTRUSTEDROOT);
        EXPECT_TRUE(result.trust & sp::CERT_TRUST_IS_PARTIAL_CHAIN);
    }
}

// The same certificate is judged three times while SSL_CERT_FILE changes in between. The results
// must follow the variable, so a set of roots remembered from the first check would make this
// fail.
TEST(SecurityCertificates, TrustFollowsSslCertFile) {
    Pki pki;
    RemoteCert remote;
    ASSERT_TRUE(FetchRemote(pki.server.get(), pki.serverKey.get(), nullptr, remote));
    EXPECT_EQ(Check(remote.cert, "localhost").error, 0u);
    {
        Key key = NewKey();
        Cert other = MakeCert(Profile({{"CN", "Other"}}, "", true), key.get(), nullptr, nullptr);
        std::string file = pki.dir.File("other.pem", Pem(other.get()));
        // Points to a file with just the unrelated CA until the block ends. The check after the
        // block relies on the former value being back.
        EnvVar trust("SSL_CERT_FILE", file.c_str());
        PolicyResult result = Check(remote.cert, "localhost");
        EXPECT_EQ(result.error, sp::CERT_E_UNTRUSTEDROOT);
        EXPECT_NE(result.trust, 0u);
    }
    EXPECT_EQ(Check(remote.cert, "localhost").error, 0u);
}

TEST(SecurityCertificates, RemoteCertificateFieldsAndNames) {
    Pki pki;
    CertProfile profile =
        Profile({{"C", "DE"}, {"O", "Server Org"}, {"CN", "localhost"}}, "DNS:localhost");
    profile.fixedNotBefore = 1700000000;
    Key key = NewKey();
    Cert cert = MakeCert(profile, key.get(), pki.ca.get(), pki.caKey.get());
    RemoteCert remote;
    ASSERT_TRUE(FetchRemote(cert.get(), key.get(), nullptr, remote));
    sp::CERT_INFO* info = remote.cert->pCertInfo;

    const sp::ULONG type = sp::CERT_X500_NAME_STR;
    const sp::ULONG enc = sp::X509_ASN_ENCODING | sp::PKCS_7_ASN_ENCODING;
    sp::ULONG needed = sp::CertNameToStrA(enc, &info->Issuer, type, nullptr, 0);
    std::string issuer(needed, '#');
    EXPECT_EQ(sp::CertNameToStrA(enc, &info->Issuer, type, issuer.data(), needed), needed);
    EXPECT_STREQ(issuer.c_str(), "C=DE, O=Test Org, CN=Test CA");
    EXPECT_EQ(needed, issuer.size());
    char subject[64];
    sp::CertNameToStrA(enc, &info->Subject, type, subject, sizeof subject);
    EXPECT_STREQ(subject, "C=DE, O=Server Org, CN=localhost");
    char cut[5];
    EXPECT_EQ(sp::CertNameToStrA(enc, &info->Issuer, type, cut, sizeof cut), 5u);
    EXPECT_STREQ(cut, "C=DE");

    char display[32];
    sp::CertGetNameStringA(remote.cert, sp::CERT_NAME_SIMPLE_DISPLAY_TYPE,
                           sp::CERT_NAME_ISSUER_FLAG, nullptr, display, sizeof display);
    EXPECT_STREQ(display, "Test CA");

    // 2023-11-14 22:13:20 UTC in 100-ns units since 1601.
    unsigned long long notBefore =
        (static_cast<unsigned long long>(info->NotBefore.dwHighDateTime) << 32) |
        info->NotBefore.dwLowDateTime;
    EXPECT_EQ(notBefore, (1700000000ULL + 11644473600ULL) * 10000000ULL);
    unsigned long long notAfter =
        (static_cast<unsigned long long>(info->NotAfter.dwHighDateTime) << 32) |
        info->NotAfter.dwLowDateTime;
    unsigned long long now =
        (static_cast<unsigned long long>(time(nullptr)) + 11644473600ULL) * 10000000ULL;
    EXPECT_GT(notAfter, now);

    // The certificate outlives a duplicate being released.
    sp::PCCERT_CONTEXT copy = sp::CertDuplicateCertificateContext(remote.cert);
    EXPECT_EQ(copy, remote.cert);
    EXPECT_EQ(sp::CertFreeCertificateContext(copy), 1);
    EXPECT_EQ(Check(remote.cert, "localhost").error, 0u);
}

TEST(SecurityCertificates, NameRenderingQuotesAndMultiValuedParts) {
    X509_NAME* name = X509_NAME_new();
    // A set of 0 starts a new part of the name and -1 joins the entry to the part before. The
    // other two -1 arguments take the length from the terminator and append at the end.
    auto add = [&](const char* field, const char* value, int set) {
        X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(value), -1, -1, set);
    };
    // The comma would read as a separator, so this value has to come out in quotes. Quotes inside
    // a value, as in L below, are doubled.
    add("O", "Acme, Inc.", 0);
    add("CN", "a", 0);
    add("OU", "b", -1);  // same part as CN
    add("L", "say \"hi\"", 0);
    // An object identifier without a known short name is written out in digits after OID.
    add("1.2.3.4", "x", 0);
    add("ST", "Bavaria", 0);
    Bytes der(static_cast<std::size_t>(i2d_X509_NAME(name, nullptr)));
    // The first i2d call just returned the length. The second writes and moves the pointer it is
    // given past the end, so it gets a copy and der.data() stays usable for the blob.
    unsigned char* p = der.data();
    i2d_X509_NAME(name, &p);
    X509_NAME_free(name);
    // Points into der, which has to stay alive and unchanged while the blob is in use.
    sp::CERT_NAME_BLOB blob{static_cast<sp::ULONG>(der.size()), der.data()};

    struct Case {
        sp::ULONG type;
        const char* expected;
    };
    // The no-plus flag puts the usual separator between CN and OU although they share a part.
    // Reversing turns the order of the parts but not the order within one, so CN=a + OU=b stays as
    // it is. The simple form leaves out the keys and keeps the quoting.
    for (const Case& c : {
             Case{sp::CERT_X500_NAME_STR,
                  "O=\"Acme, Inc.\", CN=a + OU=b, L=\"say \"\"hi\"\"\", OID.1.2.3.4=x, S=Bavaria"},
             Case{sp::CERT_X500_NAME_STR | sp::CERT_NAME_STR_NO_PLUS_FLAG,
                  "O=\"Acme, Inc.\", CN=a, OU=b, L=\"say \"\"hi\"\"\", OID.1.2.3.4=x, S=Bavaria"},
             Case{sp::CERT_X500_NAME_STR | sp::CERT_NAME_STR_REVERSE_FLAG |
                      sp::CERT_NAME_STR_SEMICOLON_FLAG,
                  "S=Bavaria; OID.1.2.3.4=x; L=\"say \"\"hi\"\"\"; CN=a + OU=b; O=\"Acme, Inc.\""},
             Case{sp::CERT_SIMPLE_NAME_STR,
                  "\"Acme, Inc.\", a + b, \"say \"\"hi\"\"\", x, Bavaria"},
         }) {
        char out[256];
        sp::CertNameToStrA(sp::X509_ASN_ENCODING, &blob, c.type, out, sizeof out);
        EXPECT_STREQ(out, c.expected) << std::hex << c.type;
    }
    // Not a name: an empty text.
    std::uint8_t junk[] = {1, 2, 3};
    sp::CERT_NAME_BLOB bad{3, junk};
    // Starts with a letter in it, so the empty text checked below must have been written by the
    // call. The returned 1 counts the terminator alone.
    char out[8] = "x";
    EXPECT_EQ(sp::CertNameToStrA(sp::X509_ASN_ENCODING, &bad, sp::CERT_X500_NAME_STR, out, 8), 1u);
    EXPECT_STREQ(out, "");
}

}  // namespace
}  // namespace qnf::test
