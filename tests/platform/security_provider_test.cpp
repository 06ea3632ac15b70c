// The provider's handshake, records, attributes, shutdown and session
// resumption, against an OpenSSL server over memory BIOs.
#include <gtest/gtest.h>

#include "platform/module.h"
#include "support/security_test_peer.h"

namespace qnf::test {
namespace {

// Sets up both ends of a TLS connection for one test: an OpenSSL server built from the given
// options and a client that holds acquired credentials but no context yet. Tests then either pass
// both ends to Handshake or drive the client's context by hand. The members are built in the order
// declared, so serverCtx must stay above server, which is constructed from it; destruction runs
// the other way round. The pki is held by reference and has to outlive the connection.
struct Connection {
    Pki& pki;
    ServerContext serverCtx;
    Server server{serverCtx};
    Client client;

    // With protocols left at 0 the client accepts both TLS 1.2 and TLS 1.3, so the server's
    // minVersion and maxVersion settle the outcome. Passing protocol bits narrows the client's
    // side instead.
    explicit Connection(Pki& p, ServerOptions options = {}, sp::ULONG protocols = 0)
        : pki(p), serverCtx(p.server.get(), p.serverKey.get(), options) {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and
        // cannot be used in a constructor. A failed acquisition is therefore recorded here while
        // the test body still runs.
        EXPECT_TRUE(Acquire(&client.cred, protocols));
    }
};

// The entry point is looked up by name and then called for its table, and each pointer is checked
// separately so that a missing function is named in the failure. The two lookups that are
// dereferenced or called afterwards use ASSERT, since going on with a null pointer would crash the
// whole test program.
TEST(SecurityProvider, TableAndModulesOfferWhatTheLibraryBinds) {
    platform::Module provider = sp::SecurityModule();
    EXPECT_STREQ(provider.name, "SECUR32.DLL");
    auto init = reinterpret_cast<sp::InitSecurityInterfaceA_fn>(
        platform::GetProcAddress(&provider, "InitSecurityInterfaceA"));
    ASSERT_NE(init, nullptr);
    EXPECT_NE(platform::GetProcAddress(&provider, "ResumeSessionFrom"), nullptr);
    sp::SecurityFunctionTableA* table = init();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->dwVersion, sp::SECURITY_SUPPORT_PROVIDER_INTERFACE_VERSION);
    EXPECT_NE(table->AcquireCredentialsHandleA, nullptr);
    EXPECT_NE(table->FreeCredentialsHandle, nullptr);
    EXPECT_NE(table->InitializeSecurityContextA, nullptr);
    EXPECT_NE(table->DeleteSecurityContext, nullptr);
    EXPECT_NE(table->ApplyControlToken, nullptr);
    EXPECT_NE(table->QueryContextAttributesA, nullptr);
    EXPECT_NE(table->FreeContextBuffer, nullptr);
    EXPECT_NE(table->EncryptMessage, nullptr);
    EXPECT_NE(table->DecryptMessage, nullptr);

    platform::Module certs = sp::CertificateModule();
    EXPECT_STREQ(certs.name, "CRYPT32.DLL");
    for (const char* name : {"CertOpenSystemStoreA", "CertCloseStore", "CertFreeCertificateContext",
                             "CertFindCertificateInStore", "CertFindChainInStore",
                             "CertVerifyCertificateChainPolicy", "CertFreeCertificateChain",
                             "CertGetCertificateChain", "CertGetNameStringA", "CertNameToStrA"})
        EXPECT_NE(platform::GetProcAddress(&certs, name), nullptr) << name;
}

// Each call is wrong in just one respect, so each error code can be tied to its cause: first the
// package name, then the direction, then the version of the settings. The settings are shared
// between the calls, which is why the version is spoiled last.
TEST(SecurityProvider, CredentialsRefuseUnknownPackagesAndInboundUse) {
    sp::CredHandle cred{};
    sp::SCHANNEL_CRED settings{};
    settings.dwVersion = sp::SCHANNEL_CRED_VERSION;
    EXPECT_EQ(sp::AcquireCredentialsHandleA(nullptr, "Kerberos", sp::SECPKG_CRED_OUTBOUND, nullptr,
                                            &settings, nullptr, nullptr, &cred, nullptr),
              sp::SEC_E_SECPKG_NOT_FOUND);
    EXPECT_EQ(sp::AcquireCredentialsHandleA(nullptr, sp::UNISP_NAME_A, sp::SECPKG_CRED_INBOUND,
                                            nullptr, &settings, nullptr, nullptr, &cred, nullptr),
              sp::SEC_E_UNSUPPORTED_FUNCTION);
    settings.dwVersion = 3;
    EXPECT_EQ(sp::AcquireCredentialsHandleA(nullptr, sp::UNISP_NAME_A, sp::SECPKG_CRED_OUTBOUND,
                                            nullptr, &settings, nullptr, nullptr, &cred, nullptr),
              sp::SEC_E_UNKNOWN_CREDENTIALS);
}

TEST(SecurityProvider, StaleHandlesAreRefused) {
    sp::CredHandle cred{};
    ASSERT_TRUE(Acquire(&cred));
    // The copy keeps the handle's value whatever the first free does to its argument. Without it,
    // the second free could pass by seeing a cleared handle and would prove nothing about a stale
    // one.
    sp::CredHandle copy = cred;
    EXPECT_EQ(sp::FreeCredentialsHandle(&cred), sp::SEC_E_OK);
    EXPECT_EQ(sp::FreeCredentialsHandle(&copy), sp::SEC_E_INVALID_HANDLE);

    sp::SecBuffer out{0, sp::SECBUFFER_TOKEN, nullptr};
    sp::SecBufferDesc outDesc{sp::SECBUFFER_VERSION, 1, &out};
    // Starts zeroed, and the refused call below must not turn it into a live context. The
    // attribute query that follows then has to reject it as well, before writing any sizes.
    sp::CtxtHandle ctx{};
    EXPECT_EQ(sp::InitializeSecurityContextA(&copy, nullptr, "localhost", kRequest, 0, 0, nullptr,
                                             0, &ctx, &outDesc, nullptr, nullptr),
              sp::SEC_E_INVALID_HANDLE);
    sp::SecPkgContext_StreamSizes sizes;
    EXPECT_EQ(sp::QueryContextAttributesA(&ctx, sp::SECPKG_ATTR_STREAM_SIZES, &sizes),
              sp::SEC_E_INVALID_HANDLE);
}

// The server's bytes arriving whole, in pieces of a few bytes, or one by one.
struct HandshakeCase {
    const char* name;
    int version;
    // The largest number of the server's bytes handed to the client at a time; 0 hands them over
    // whole.
    std::size_t chunk;
};

// By name: gtest would otherwise print the bytes of the case, padding too.
void PrintTo(const HandshakeCase& c, std::ostream* os) {
    *os << c.name;
}

class SecurityHandshake : public ::testing::TestWithParam<HandshakeCase> {};

TEST_P(SecurityHandshake, CompletesThroughTheTokenLoop) {
    Pki pki;
    ServerOptions options;
    // Setting both limits to the same version leaves the server no choice, so the version check
    // below tests exactly the case's protocol.
    options.minVersion = options.maxVersion = GetParam().version;
    Connection conn(pki, options);
    ASSERT_EQ(Handshake(conn.client, conn.server, "localhost", GetParam().chunk), sp::SEC_E_OK);
    EXPECT_TRUE(conn.server.done());
    EXPECT_EQ(SSL_version(conn.server.ssl()), GetParam().version);
    // The server's first record is longer than any piece under 100 bytes, so the client must
    // report an incomplete message at least once. With pieces of 300 or 1000 bytes that depends on
    // where the records happen to end, so nothing is claimed for them. Whole delivery must not
    // report it at all.
    if (GetParam().chunk > 0 && GetParam().chunk < 100) {
        EXPECT_GT(conn.client.incompleteMessages, 0);
    } else if (GetParam().chunk == 0) {
        EXPECT_EQ(conn.client.incompleteMessages, 0);
    }

    // Both ways after it.
    conn.server.Write("220 ready\r\n");
    EXPECT_EQ(ReceiveAll(conn.client, conn.server), "220 ready\r\n");
    Bytes record = EncryptRecord(conn.client.ctx, "USER anonymous\r\n");
    conn.server.Receive(record.data(), record.size());
    conn.server.Step();
    EXPECT_EQ(conn.server.received(), "USER anonymous\r\n");
}

// The last argument turns each case's name into part of the test's name. gtest accepts letters,
// digits and underscores there and requires the names to be unique, so a new case needs a name of
// that kind.
INSTANTIATE_TEST_SUITE_P(Chunks, SecurityHandshake,
                         ::testing::Values(HandshakeCase{"tls13_whole", TLS1_3_VERSION, 0},
                                           HandshakeCase{"tls13_by_byte", TLS1_3_VERSION, 1},
                                           HandshakeCase{"tls13_by_7", TLS1_3_VERSION, 7},
                                           HandshakeCase{"tls13_by_1000", TLS1_3_VERSION, 1000},
                                           HandshakeCase{"tls12_whole", TLS1_2_VERSION, 0},
                                           HandshakeCase{"tls12_by_byte", TLS1_2_VERSION, 1},
                                           HandshakeCase{"tls12_by_300", TLS1_2_VERSION, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

// A record cut short is not consumed: the context says how much is missing
// and takes the same bytes again once the rest is there.
TEST(SecurityProvider, PartialHandshakeRecordIsLeftToTheCaller) {
    Pki pki;
    Connection conn(pki);
    sp::SecBuffer out{0, sp::SECBUFFER_TOKEN, nullptr};
    sp::SecBufferDesc outDesc{sp::SECBUFFER_VERSION, 1, &out};
    sp::ULONG attrs = 0;
    // The opening call has no context and no input: it creates the context and produces the
    // client's first token, which the server needs before it can answer with the flight examined
    // below.
    ASSERT_EQ(sp::InitializeSecurityContextA(&conn.client.cred, nullptr, "localhost", kRequest, 0,
                                             sp::SECURITY_NATIVE_DREP, nullptr, 0, &conn.client.ctx,
                                             &outDesc, &attrs, nullptr),
              sp::SEC_I_CONTINUE_NEEDED);
    // The context was opened here and not through Handshake, so the client has to be told by hand
    // that it holds one.
    conn.client.hasContext = true;
    SendToken(out, conn.server);
    conn.server.Step();
    Bytes flight = conn.server.Drain();
    // The header bytes at index 3 and 4 are read next, so the flight must be longer than a bare
    // five-byte header.
    ASSERT_GT(flight.size(), 5u);
    // A TLS record header is one byte of type, two of version and two of length, high byte first.
    // The length leaves out the header, hence the 5: length bytes 0x00 0x7A give 122, and the
    // first record then ends at 127.
    std::size_t first = 5 + ((std::size_t{flight[3]} << 8) | flight[4]);
    // The last offer below reaches three bytes into the next record, so the flight must go on
    // beyond that point.
    ASSERT_LT(first + 3, flight.size());

    // Hands the context the first n bytes of the flight and returns the status, with the second
    // input buffer copied out to the caller. The bytes are copied afresh for each call, so
    // whatever the context does to its input cannot spoil a later offer. The copy is gone on
    // return: use the type and count in second, but do not follow its pointer.
    auto offer = [&](std::size_t n, sp::SecBuffer* second) {
        Bytes buf(flight.begin(), flight.begin() + static_cast<long>(n));
        // The empty second buffer is the slot in which the context reports either how many bytes
        // are missing or how many were left over.
        sp::SecBuffer in[2] = {
            {static_cast<sp::ULONG>(buf.size()), sp::SECBUFFER_TOKEN, buf.data()},
            {0, sp::SECBUFFER_EMPTY, nullptr}};
        sp::SecBufferDesc inDesc{sp::SECBUFFER_VERSION, 2, in};
        sp::SECURITY_STATUS status = sp::InitializeSecurityContextA(
            &conn.client.cred, &conn.client.ctx, nullptr, kRequest, 0, sp::SECURITY_NATIVE_DREP,
            &inDesc, 0, nullptr, &outDesc, &attrs, nullptr);
        // Tokens are allocated by the provider and go back through FreeContextBuffer. The buffer
        // is then reset so that the next call starts with an empty one and not with a pointer
        // already freed.
        sp::FreeContextBuffer(out.pvBuffer);
        out = {0, sp::SECBUFFER_TOKEN, nullptr};
        *second = in[1];
        return status;
    };
    sp::SecBuffer second{};
    // Cuts of 1 and 4 end inside the header, where the length is still unknown, so the missing
    // count is 0. From 5 on it is exact: for a record of 127 bytes, cuts of 5, 6 and 126 report
    // 122, 121 and 1. The same context takes every offer, so a refused one must leave its state
    // untouched or the complete record afterwards would fail.
    for (std::size_t cut :
         {std::size_t{1}, std::size_t{4}, std::size_t{5}, std::size_t{6}, first - 1}) {
        EXPECT_EQ(offer(cut, &second), sp::SEC_E_INCOMPLETE_MESSAGE) << cut;
        EXPECT_EQ(second.BufferType, sp::SECBUFFER_MISSING) << cut;
        EXPECT_EQ(second.cbBuffer, cut >= 5 ? first - cut : 0u) << cut;
    }
    // The whole first record and the start of the next: the start comes back.
    EXPECT_EQ(offer(first + 3, &second), sp::SEC_I_CONTINUE_NEEDED);
    EXPECT_EQ(second.BufferType, sp::SECBUFFER_EXTRA);
    // The count covers the unread tail of the input: of first + 3 bytes, the last 3 have to be
    // kept and offered again in front of whatever arrives next.
    EXPECT_EQ(second.cbBuffer, 3u);
}

// A TLS 1.3 client sends a key share before it knows which groups the server takes, and a share
// the server cannot use costs another round trip. This server accepts both groups, so a P-256
// share sent first is taken as it is, despite the server's own preference.
TEST(SecurityProvider, OffersP256KeyShareFirstSoNoRetryIsNeeded) {
    Pki pki;
    ServerOptions options;
    options.minVersion = TLS1_3_VERSION;
    options.groups = "X25519:P-256";  // the server would rather have X25519
    Connection conn(pki, options);
    ASSERT_EQ(Handshake(conn.client, conn.server, "localhost"), sp::SEC_E_OK);
    EXPECT_EQ(conn.serverCtx.firstKeyShare(), 0x0017);  // secp256r1
    EXPECT_EQ(SSL_get_negotiated_group(conn.server.ssl()), NID_X9_62_prime256v1);

    sp::SecPkgContext_ConnectionInfo info{};
    ASSERT_EQ(sp::QueryContextAttributesA(&conn.client.ctx, sp::SECPKG_ATTR_CONNECTION_INFO, &info),
              sp::SEC_E_OK);
    EXPECT_EQ(info.aiExch, sp::CALG_ECDH_EPHEM);
    EXPECT_EQ(info.dwExchStrength, 256u);

    // A server that takes only P-384 still gets there.
    ServerOptions p384 = options;
    // Copied from the options above, so TLS 1.3 is still required. A P-256 share is of no use to
    // this server, and the client must be able to go on with P-384 instead.
    p384.groups = "P-384";
    Connection other(pki, p384);
    ASSERT_EQ(Handshake(other.client, other.server, "localhost"), sp::SEC_E_OK);
    EXPECT_EQ(SSL_get_negotiated_group(other.server.ssl()), NID_secp384r1);
}

// In a full TLS 1.2 handshake the client's work ends with the server's last message, and the
// greeting may arrive in the same delivery. Those bytes are already application data: the
// handshake must hand them back, and the caller must decrypt them before anything it receives
// later.
TEST(SecurityProvider, FinalFlightWithApplicationDataLeavesExtraBytes) {
    Pki pki;
    ServerOptions options;
    options.maxVersion = TLS1_2_VERSION;  // the server speaks last in TLS 1.2
    options.greeting = "220 hello\r\n";
    Connection conn(pki, options);
    ASSERT_EQ(Handshake(conn.client, conn.server, "localhost"), sp::SEC_E_OK);
    ASSERT_FALSE(conn.client.leftover.empty());
    EXPECT_TRUE(conn.client.wire.empty());
    Decrypted d = DecryptOnce(conn.client.ctx, conn.client.leftover);
    EXPECT_EQ(d.status, sp::SEC_E_OK);
    EXPECT_EQ(d.plain, "220 hello\r\n");
    EXPECT_TRUE(d.extra.empty());
}

TEST(SecurityProvider, StreamSizesAndConnectionInfoOfTls13) {
    Pki pki;
    for (const char* suite :
         {"TLS_AES_128_GCM_SHA256", "TLS_AES_256_GCM_SHA384", "TLS_CHACHA20_POLY1305_SHA256"}) {
        SCOPED_TRACE(suite);
        Connection conn(pki);
        // Set on the server's connection before the handshake, which leaves the server a single
        // suite to agree on. SSL_set_ciphersuites governs TLS 1.3 suites; the older ones have a
        // separate call.
        SSL_set_ciphersuites(conn.server.ssl(), suite);
        ASSERT_EQ(Handshake(conn.client, conn.server, "localhost"), sp::SEC_E_OK);

        sp::SecPkgContext_StreamSizes sizes{};
        ASSERT_EQ(
            sp::QueryContextAttributesA(&conn.client.ctx, sp::SECPKG_ATTR_STREAM_SIZES, &sizes),
            sp::SEC_E_OK);
        EXPECT_EQ(sizes.cbHeader, 5u);
        // A TLS 1.3 record ends with one encrypted byte for the content type and a 16-byte
        // authentication tag, 17 in all. A larger announced trailer is allowed, a smaller one
        // would leave callers with too little room.
        EXPECT_GE(sizes.cbTrailer, 17u);
        EXPECT_EQ(sizes.cbMaximumMessage, 16384u);
        EXPECT_EQ(sizes.cBuffers, 4u);

        sp::SecPkgContext_ConnectionInfo info{};
        ASSERT_EQ(
            sp::QueryContextAttributesA(&conn.client.ctx, sp::SECPKG_ATTR_CONNECTION_INFO, &info),
            sp::SEC_E_OK);
        EXPECT_EQ(info.dwProtocol, sp::SP_PROT_TLS1_3_CLIENT);
        std::string name = suite;
        if (name.find("AES_128") != std::string::npos) {
            EXPECT_EQ(info.aiCipher, sp::CALG_AES_128);
            EXPECT_EQ(info.dwCipherStrength, 128u);
        } else if (name.find("AES_256") != std::string::npos) {
            EXPECT_EQ(info.aiCipher, sp::CALG_AES_256);
            EXPECT_EQ(info.dwCipherStrength, 256u);
        } else {
            EXPECT_EQ(info.aiCipher, sp::CALG_CHACHA20_QNF);
            EXPECT_EQ(info.dwCipherStrength, 256u);
        }
        // The suite's name ends in its hash, so the suffix decides the expected algorithm and
        // strength: the AES-256 suite gives 384, the other two give 256.
        bool sha384 = name.find("SHA384") != std::string::npos;
        EXPECT_EQ(info.aiHash, sha384 ? sp::CALG_SHA_384 : sp::CALG_SHA_256);
        EXPECT_EQ(info.dwHashStrength, sha384 ? 384u : 256u);
        EXPECT_EQ(info.aiExch, sp::CALG_ECDH_EPHEM);

        // A full record fits the sizes the context announced.
        Bytes record = EncryptRecord(conn.client.ctx, std::string(16384, 'x'));
        // The largest plaintext, a header of 5 and a tail of 17 make 16406 bytes.
        EXPECT_EQ(record.size(), 16384u + 5 + 17);
    }
}

TEST(SecurityProvider, ConnectionInfoOfTls12) {
    Pki pki;
    ServerOptions options;
    options.maxVersion = TLS1_2_VERSION;
    Connection conn(pki, options);
    // SSL_set_cipher_list applies to TLS 1.2 and below, which is why the version is capped first.
    // The suite authenticates with ECDSA, so the server's key must be of that kind.
    SSL_set_cipher_list(conn.server.ssl(), "ECDHE-ECDSA-AES256-GCM-SHA384");
    ASSERT_EQ(Handshake(conn.client, conn.server, "localhost"), sp::SEC_E_OK);
    sp::SecPkgContext_ConnectionInfo info{};
    ASSERT_EQ(sp::QueryContextAttributesA(&conn.client.ctx, sp::SECPKG_ATTR_CONNECTION_INFO, &info),
              sp::SEC_E_OK);
    EXPECT_EQ(info.dwProtocol, sp::SP_PROT_TLS1_2_CLIENT);
    EXPECT_EQ(info.aiCipher, sp::CALG_AES_256);
    EXPECT_EQ(info.aiHash, sp::CALG_SHA_384);
    EXPECT_EQ(info.aiExch, sp::CALG_ECDH_EPHEM);
    sp::SecPkgContext_StreamSizes sizes{};
    ASSERT_EQ(sp::QueryContextAttributesA(&conn.client.ctx, sp::SECPKG_ATTR_STREAM_SIZES, &sizes),
              sp::SEC_E_OK);
    Bytes record = EncryptRecord(conn.client.ctx, std::string(16384, 'y'));
    // TLS 1.2 with AES-GCM sends an 8-byte nonce in front of the ciphertext and a 16-byte tag
    // after it: 16384 + 5 + 8 + 16 = 16413.
    EXPECT_EQ(record.size(), 16384u + 5 + 8 + 16);
    // The nonce counts as neither header nor trailer in the line above, so the sum of the
    // announced sizes is compared. A caller who reserves that much must have room for a full
    // record.
    EXPECT_LE(record.size(), sizes.cbHeader + sizes.cbMaximumMessage + sizes.cbTrailer);
    conn.server.Receive(record.data(), record.size());
    conn.server.Step();
    EXPECT_EQ(conn.server.received(), std::string(16384, 'y'));
}

TEST(SecurityProvider, ProtocolChoiceAndMismatch) {
    Pki pki;
    {
        // The server here is left at its defaults and would agree on TLS 1.3, as the next block
        // shows, so the TLS 1.2 result comes from the client's choice alone.
        Connection conn(pki, {}, sp::SP_PROT_TLS1_2_CLIENT);
        ASSERT_EQ(Handshake(conn.client, conn.server, "localhost"), sp::SEC_E_OK);
        EXPECT_EQ(SSL_version(conn.server.ssl()), TLS1_2_VERSION);
    }
    {
        // Only the old protocols named: both current ones.
        Connection conn(pki, {}, sp::SP_PROT_SSL3_CLIENT | sp::SP_PROT_PCT1_CLIENT);
        ASSERT_EQ(Handshake(conn.client, conn.server, "localhost"), sp::SEC_E_OK);
        EXPECT_EQ(SSL_version(conn.server.ssl()), TLS1_3_VERSION);
    }
    {
        // The two ranges do not meet: the server stops at TLS 1.2 and the client accepts nothing
        // but TLS 1.3.
        ServerOptions old;
        old.maxVersion = TLS1_2_VERSION;
        Connection conn(pki, old, sp::SP_PROT_TLS1_3_CLIENT);
        sp::SECURITY_STATUS status = Handshake(conn.client, conn.server, "localhost");
        EXPECT_LT(status, 0);
        // SSPI error codes are negative when read as signed numbers, so any of them passes the
        // check above. -1 is not one of them and is ruled out separately.
        EXPECT_NE(status, -1);
    }
}

// No server takes part: the client sends its hello to nobody and is then fed bytes made by hand.
// The call must fail for good and still leave a token, since the peer is to be told by an alert
// why the connection ends.
TEST(SecurityProvider, MalformedServerFlightFailsWithAnAlertToSend) {
    sp::CredHandle cred{};
    ASSERT_TRUE(Acquire(&cred));
    sp::CtxtHandle ctx{};
    sp::SecBuffer out{0, sp::SECBUFFER_TOKEN, nullptr};
    sp::SecBufferDesc outDesc{sp::SECBUFFER_VERSION, 1, &out};
    ASSERT_EQ(sp::InitializeSecurityContextA(&cred, nullptr, "localhost", kRequest, 0,
                                             sp::SECURITY_NATIVE_DREP, nullptr, 0, &ctx, &outDesc,
                                             nullptr, nullptr),
              sp::SEC_I_CONTINUE_NEEDED);
    sp::FreeContextBuffer(out.pvBuffer);
    // A handshake record holding a message of an unknown type.
    Bytes junk = {22, 3, 3, 0, 4, 0xEE, 0, 0, 0};
    // The nine bytes are a complete record: a header announcing 4 bytes, then a message of type
    // 0xEE whose own length is 0. Nothing is missing, so the context cannot put the failure off by
    // asking for more.
    sp::SecBuffer in[2] = {{static_cast<sp::ULONG>(junk.size()), sp::SECBUFFER_TOKEN, junk.data()},
                           {0, sp::SECBUFFER_EMPTY, nullptr}};
    sp::SecBufferDesc inDesc{sp::SECBUFFER_VERSION, 2, in};
    sp::ULONG attrs = 0;
    sp::SECURITY_STATUS status =
        sp::InitializeSecurityContextA(&cred, &ctx, nullptr, kRequest, 0, sp::SECURITY_NATIVE_DREP,
                                       &inDesc, 0, nullptr, &outDesc, &attrs, nullptr);
    EXPECT_LT(status, 0);
    // This status would send the caller back to wait for more input instead of ending the
    // connection.
    EXPECT_NE(status, sp::SEC_E_INCOMPLETE_MESSAGE);
    // The flag is how the caller learns that a failed call has nevertheless filled the output
    // token, which should be sent before giving up.
    EXPECT_TRUE(attrs & sp::ISC_RET_EXTENDED_ERROR);
    // The shortest alert record is a header of 5 bytes and 2 for the alert's level and
    // description.
    ASSERT_GE(out.cbBuffer, 7u);
    EXPECT_EQ(static_cast<std::uint8_t*>(out.pvBuffer)[0], 21);  // an alert record
    sp::FreeContextBuffer(out.pvBuffer);
    // A failed handshake does not release the context; the caller still has to delete it, and the
    // handle must still be valid for that.
    EXPECT_EQ(sp::DeleteSecurityContext(&ctx), sp::SEC_E_OK);
    sp::FreeCredentialsHandle(&cred);
}

TEST(SecurityProvider, RecordsTwoInOneBufferAndOneSplit) {
    Pki pki;
    Connection conn(pki);
    ASSERT_EQ(Handshake(conn.client, conn.server, "localhost"), sp::SEC_E_OK);
    // What the server sent after the handshake (session tickets) first.
    EXPECT_EQ(ReceiveAll(conn.client, conn.server), "");

    // Each write becomes a record of its own, and draining afterwards puts both in one buffer, as
    // a single socket read might.
    conn.server.Write("first");
    conn.server.Write("second");
    Bytes both = conn.server.Drain();
    // One call decrypts one record and returns the rest as extra bytes. Those go into the next
    // call unchanged, in order, because TLS numbers its records implicitly.
    Decrypted one = DecryptOnce(conn.client.ctx, both);
    ASSERT_EQ(one.status, sp::SEC_E_OK);
    EXPECT_EQ(one.plain, "first");
    ASSERT_FALSE(one.extra.empty());
    Decrypted two = DecryptOnce(conn.client.ctx, one.extra);
    ASSERT_EQ(two.status, sp::SEC_E_OK);
    EXPECT_EQ(two.plain, "second");
    EXPECT_TRUE(two.extra.empty());

    conn.server.Write(std::string(3000, 'z'));
    Bytes record = conn.server.Drain();
    // The 3000 bytes fit in one record. Cuts of 0 and 3 end before the length is known, so the
    // missing count is checked from 5 on, down to a single byte for the last cut. None of these
    // attempts may advance the context, or the full record below would no longer decrypt.
    for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{5}, record.size() - 1}) {
        Decrypted part = DecryptOnce(conn.client.ctx, Bytes(record.begin(), record.begin() + cut));
        EXPECT_EQ(part.status, sp::SEC_E_INCOMPLETE_MESSAGE) << cut;
        if (cut >= 5) {
            EXPECT_EQ(part.missing, record.size() - cut) << cut;
        }
    }
    Decrypted whole = DecryptOnce(conn.client.ctx, record);
    ASSERT_EQ(whole.status, sp::SEC_E_OK);
    EXPECT_EQ(whole.plain, std::string(3000, 'z'));

    // A damaged record cannot be decrypted.
    conn.server.Write("tampered");
    Bytes bad = conn.server.Drain();
    // The third byte from the end lies in the 16-byte authentication tag. Flipping one bit there
    // keeps the record's length valid, so the failure comes from the authentication check and not
    // from the framing. This step stands last because such an error is fatal to a TLS connection.
    bad[bad.size() - 3] ^= 0x40;
    EXPECT_LT(DecryptOnce(conn.client.ctx, bad).status, 0);
}

TEST(SecurityProvider, EncryptRefusesMoreThanOneRecord) {
    Pki pki;
    Connection conn(pki);
    ASSERT_EQ(Handshake(conn.client, conn.server, "localhost"), sp::SEC_E_OK);
    std::string big(16385, 'q');
    std::vector<std::uint8_t> space(20000);
    // The buffers lie end to end: the header at 0, the data at 5, the trailer at 5 + 16385 =
    // 16390, ending at 16490 within the 20000 bytes. Space is not short, so the refusal comes from
    // the one byte above the record limit of 16384.
    sp::SecBuffer b[4] = {{5, sp::SECBUFFER_STREAM_HEADER, space.data()},
                          {16385, sp::SECBUFFER_DATA, space.data() + 5},
                          {100, sp::SECBUFFER_STREAM_TRAILER, space.data() + 16390},
                          {0, sp::SECBUFFER_EMPTY, nullptr}};
    sp::SecBufferDesc desc{sp::SECBUFFER_VERSION, 4, b};
    EXPECT_EQ(sp::EncryptMessage(&conn.client.ctx, 0, &desc, 0), sp::SEC_E_BUFFER_TOO_SMALL);
}

// Records encrypted from a read-only plaintext and decrypted into the caller's
// room, as the library's channels use them, including the short record a
// context owes the peer after a key update request.
TEST(SecurityProvider, RecordsStraightFromAndIntoTheCallersBuffers) {
    Pki pki;
    Connection conn(pki);
    ASSERT_EQ(Handshake(conn.client, conn.server, "localhost"), sp::SEC_E_OK);
    ReceiveAll(conn.client, conn.server);
    // This only schedules the update; the message goes out with the next write, ahead of its data.
    // To read "go" the client must switch its receiving keys, and because the update was requested
    // it then owes the server an update of its own.
    ASSERT_EQ(SSL_key_update(conn.server.ssl(), SSL_KEY_UPDATE_REQUESTED), 1);
    conn.server.Write("go");
    EXPECT_EQ(ReceiveAll(conn.client, conn.server), "go");

    sp::SecPkgContext_StreamSizes sizes{};
    ASSERT_EQ(sp::QueryContextAttributesA(&conn.client.ctx, sp::SECPKG_ATTR_STREAM_SIZES, &sizes),
              sp::SEC_E_OK);
    // Encrypts text into record using two buffers instead of four: the first offers room for the
    // entire output, the second points at the plaintext. On success the first buffer's count is
    // the number of bytes produced and record is cut down to it. On failure record keeps its full
    // size of zeros.
    auto encrypt = [&](const std::string& text, sp::ULONG room, Bytes* record) {
        record->assign(room, 0);
        sp::SecBuffer b[2] = {
            {room, sp::SECBUFFER_STREAM_HEADER, record->data()},
            {static_cast<sp::ULONG>(text.size()), sp::SECBUFFER_DATA | sp::SECBUFFER_READONLY,
             const_cast<char*>(text.data())}};
        sp::SecBufferDesc desc{sp::SECBUFFER_VERSION, 2, b};
        sp::SECURITY_STATUS status = sp::EncryptMessage(&conn.client.ctx, 0, &desc, 0);
        if (status == sp::SEC_E_OK) {
            // The plaintext's buffer holds no part of the output, so its count drops to zero; a
            // caller adding up the counts to know what to send gets the right total.
            EXPECT_EQ(b[1].cbBuffer, 0u);
            record->resize(b[0].cbBuffer);
        }
        return status;
    };
    const std::string line = "STOR big file\r\n";
    const std::string copy = line;
    Bytes record;
    // The output may hold the owed key update in front of the data's own record, and both must fit
    // in the room given.
    ASSERT_EQ(encrypt(line, sizes.cbHeader + sizes.cbMaximumMessage + sizes.cbTrailer, &record),
              sp::SEC_E_OK);
    EXPECT_EQ(line, copy) << "the plaintext is only read";
    conn.server.Receive(record.data(), record.size());
    conn.server.Step();
    // The server can read this only if the client's key update arrived first and the data was
    // encrypted under the new keys.
    EXPECT_EQ(conn.server.received(), line) << "after the owed key update";
    // 100 bytes of text cannot fit into 50 bytes of output, whatever the record adds. The context
    // must refuse instead of writing past the room.
    EXPECT_EQ(encrypt(std::string(100, 'x'), 50, &record), sp::SEC_E_BUFFER_TOO_SMALL);

    // Into the caller's room when it holds any record; in place otherwise.
    conn.server.Write(std::string(16384, 'd'));
    conn.server.Write("tail");
    Bytes cipher = conn.server.Drain();
    std::vector<char> room(16384);
    // The choice depends on the room, not on the record at hand. 16384 bytes can hold any
    // plaintext, so the first record is written there. 16383 cannot, so the second is decrypted in
    // place even though "tail" needs only 4 bytes.
    for (std::size_t size : {room.size(), room.size() - 1}) {
        // An empty buffer with a pointer and a size is the offer of room; the two without a
        // pointer are free slots for what the context reports.
        sp::SecBuffer b[4] = {
            {static_cast<sp::ULONG>(cipher.size()), sp::SECBUFFER_DATA, cipher.data()},
            {static_cast<sp::ULONG>(size), sp::SECBUFFER_EMPTY, room.data()},
            {0, sp::SECBUFFER_EMPTY, nullptr},
            {0, sp::SECBUFFER_EMPTY, nullptr}};
        sp::SecBufferDesc desc{sp::SECBUFFER_VERSION, 4, b};
        ASSERT_EQ(sp::DecryptMessage(&conn.client.ctx, &desc, 0, nullptr), sp::SEC_E_OK);
        ASSERT_EQ(b[1].BufferType, sp::SECBUFFER_DATA);
        // The context has rewritten this buffer to describe the plaintext, so both the address and
        // the length must be taken from it and not from the room that was offered.
        auto* plain = static_cast<char*>(b[1].pvBuffer);
        bool intoRoom = size == room.size();
        EXPECT_EQ(plain == room.data(), intoRoom) << size;
        EXPECT_EQ(std::string(plain, b[1].cbBuffer), intoRoom ? std::string(16384, 'd') : "tail");
        if (intoRoom) {
            ASSERT_EQ(b[3].BufferType, sp::SECBUFFER_EXTRA);
            cipher.assign(static_cast<std::uint8_t*>(b[3].pvBuffer),
                          static_cast<std::uint8_t*>(b[3].pvBuffer) + b[3].cbBuffer);
        } else {
            EXPECT_EQ(b[3].BufferType, sp::SECBUFFER_EMPTY);
        }
    }
}

TEST(SecurityProvider, CloseNotifyBothWays) {
    Pki pki;
    Connection conn(pki);
    ASSERT_EQ(Handshake(conn.client, conn.server, "localhost"), sp::SEC_E_OK);
    ReceiveAll(conn.client, conn.server);

    // The client's shutdown token is the close notification.
    std::uint32_t control = sp::SCHANNEL_SHUTDOWN;
    sp::SecBuffer tokenIn{sizeof control, sp::SECBUFFER_TOKEN, &control};
    sp::SecBufferDesc controlDesc{sp::SECBUFFER_VERSION, 1, &tokenIn};
    // Shutting down takes two calls in this order: the control token asks for it, and the next
    // InitializeSecurityContextA, with no input, produces the bytes to send.
    ASSERT_EQ(sp::ApplyControlToken(&conn.client.ctx, &controlDesc), sp::SEC_E_OK);
    sp::SecBuffer out{0, sp::SECBUFFER_TOKEN, nullptr};
    sp::SecBufferDesc outDesc{sp::SECBUFFER_VERSION, 1, &out};
    ASSERT_EQ(sp::InitializeSecurityContextA(&conn.client.cred, &conn.client.ctx, nullptr, kRequest,
                                             0, sp::SECURITY_NATIVE_DREP, nullptr, 0,
                                             &conn.client.ctx, &outDesc, nullptr, nullptr),
              sp::SEC_E_OK);
    ASSERT_GT(out.cbBuffer, 0u);
    SendToken(out, conn.server);
    conn.server.Step();
    EXPECT_TRUE(conn.server.gotCloseNotify());

    // Starts at 0, which is SEC_E_OK, so the check below passes only if the refusal is actually
    // reported. After its close notification the client may send no more data.
    sp::SECURITY_STATUS status = 0;
    EncryptRecord(conn.client.ctx, "late", &status);
    EXPECT_EQ(status, sp::SEC_E_CONTEXT_EXPIRED);

    // The server's answer is still read: data, then its close notification.
    conn.server.Write("226 bye\r\n");
    // Queued behind the data, so the client must deliver "226 bye" before it reports the end.
    // Closing its own sending side must not stop it from reading.
    conn.server.Shutdown();
    bool closed = false;
    EXPECT_EQ(ReceiveAll(conn.client, conn.server, &closed), "226 bye\r\n");
    EXPECT_TRUE(closed);
}

// The client has produced its hello and nothing more; the token is freed unsent, so the server
// cannot have answered. A context in that state exists but has no established connection to close,
// and the control token must be refused.
TEST(SecurityProvider, ShutdownNeedsACompletedHandshake) {
    Pki pki;
    Connection conn(pki);
    sp::SecBuffer out{0, sp::SECBUFFER_TOKEN, nullptr};
    sp::SecBufferDesc outDesc{sp::SECBUFFER_VERSION, 1, &out};
    ASSERT_EQ(sp::InitializeSecurityContextA(&conn.client.cred, nullptr, "localhost", kRequest, 0,
                                             sp::SECURITY_NATIVE_DREP, nullptr, 0, &conn.client.ctx,
                                             &outDesc, nullptr, nullptr),
              sp::SEC_I_CONTINUE_NEEDED);
    conn.client.hasContext = true;
    sp::FreeContextBuffer(out.pvBuffer);
    std::uint32_t control = sp::SCHANNEL_SHUTDOWN;
    sp::SecBuffer tokenIn{sizeof control, sp::SECBUFFER_TOKEN, &control};
    sp::SecBufferDesc controlDesc{sp::SECBUFFER_VERSION, 1, &tokenIn};
    EXPECT_NE(sp::ApplyControlToken(&conn.client.ctx, &controlDesc), sp::SEC_E_OK);
}

TEST(SecurityProvider, ServerCloseNotifyEndsTheStream) {
    Pki pki;
    Connection conn(pki);
    ASSERT_EQ(Handshake(conn.client, conn.server, "localhost"), sp::SEC_E_OK);
    ReceiveAll(conn.client, conn.server);
    conn.server.Shutdown();
    // The peer's orderly close is an informational status, not an error, which lets a caller tell
    // a finished stream from a broken one.
    Decrypted d = DecryptOnce(conn.client.ctx, conn.server.Drain());
    EXPECT_EQ(d.status, sp::SEC_I_CONTEXT_EXPIRED);
}

// The data channel resumes the control channel's session.
class SecurityResumption : public ::testing::TestWithParam<int> {};

TEST_P(SecurityResumption, SecondContextResumesTheFirstOnesSession) {
    Pki pki;
    ServerOptions options;
    options.minVersion = options.maxVersion = GetParam();
    // One context serves all three servers. OpenSSL keeps its session cache and ticket keys there,
    // so a server with a context of its own could not recognise the first one's session. That is
    // why this test does not use Connection.
    ServerContext serverCtx(pki.server.get(), pki.serverKey.get(), options);
    Server controlServer(serverCtx);
    Client control;
    ASSERT_TRUE(Acquire(&control.cred));
    ASSERT_EQ(Handshake(control, controlServer, "localhost"), sp::SEC_E_OK);

    Client data;
    ASSERT_TRUE(Acquire(&data.cred));
    sp::SecPkgContext_SessionState state{};
    // In TLS 1.2 the session is established by the handshake itself, so this early state exists in
    // TLS 1.3 alone. The refusal means "not yet": the same call with the same credentials succeeds
    // further down.
    if (GetParam() == TLS1_3_VERSION) {
        // The ticket comes after the handshake: not resumable until it is read.
        EXPECT_EQ(sp::ResumeSessionFrom(&data.cred, &control.ctx), sp::SEC_E_INCOMPLETE_MESSAGE);
        ASSERT_EQ(
            sp::QueryContextAttributesA(&control.ctx, sp::SECPKG_ATTR_SESSION_STATE_QNF, &state),
            sp::SEC_E_OK);
        EXPECT_EQ(state.fResumable, 0u);
    }
    // The data gives the client something to read, and on the way to it the client processes the
    // tickets that the server sent earlier.
    controlServer.Write("220 ok\r\n");
    EXPECT_EQ(ReceiveAll(control, controlServer), "220 ok\r\n");
    ASSERT_EQ(sp::QueryContextAttributesA(&control.ctx, sp::SECPKG_ATTR_SESSION_STATE_QNF, &state),
              sp::SEC_E_OK);
    EXPECT_EQ(state.fResumable, 1u);
    EXPECT_EQ(state.fReused, 0u);
    // The session is attached to the credentials, not to a context, so this must come before the
    // handshake that creates the data client's context.
    ASSERT_EQ(sp::ResumeSessionFrom(&data.cred, &control.ctx), sp::SEC_E_OK);

    Server dataServer(serverCtx);
    ASSERT_EQ(Handshake(data, dataServer, "localhost"), sp::SEC_E_OK);
    // Resumption is confirmed on both sides: here by the server and below by the client's own
    // attribute.
    EXPECT_EQ(SSL_session_reused(dataServer.ssl()), 1);
    ASSERT_EQ(sp::QueryContextAttributesA(&data.ctx, sp::SECPKG_ATTR_SESSION_STATE_QNF, &state),
              sp::SEC_E_OK);
    EXPECT_EQ(state.fReused, 1u);

    // Credentials without the session make a full handshake.
    Client fresh;
    ASSERT_TRUE(Acquire(&fresh.cred));
    Server freshServer(serverCtx);
    ASSERT_EQ(Handshake(fresh, freshServer, "localhost"), sp::SEC_E_OK);
    EXPECT_EQ(SSL_session_reused(freshServer.ssl()), 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, SecurityResumption,
                         ::testing::Values(TLS1_2_VERSION, TLS1_3_VERSION), [](const auto& info) {
                             // The version constants would make unreadable test names, so each is
                             // mapped to a word; a third version would need its own branch here or
                             // its name would collide.
                             return std::string(info.param == TLS1_3_VERSION ? "tls13" : "tls12");
                         });

// TLS does not permit literal IP addresses in the server name extension, so for IPv4 and IPv6
// targets it must be left out, while the handshake still completes.
TEST(SecurityProvider, ServerNameIsSentForHostsOnly) {
    Pki pki;
    // The first pair spells out its type so that the list's element type can be deduced; the
    // others convert to it. A null expectation means that no name may be sent.
    for (auto [target, expected] : {std::pair<const char*, const char*>{"localhost", "localhost"},
                                    {"127.0.0.1", nullptr},
                                    {"::1", nullptr}}) {
        Connection conn(pki);
        ASSERT_EQ(Handshake(conn.client, conn.server, target), sp::SEC_E_OK);
        // OpenSSL returns null when the client sent no name, which the address cases rely on.
        const char* sent = SSL_get_servername(conn.server.ssl(), TLSEXT_NAMETYPE_host_name);
        if (expected) {
            EXPECT_STREQ(sent, expected);
        } else {
            EXPECT_EQ(sent, nullptr) << target;
        }
    }
}

}  // namespace
}  // namespace qnf::test
