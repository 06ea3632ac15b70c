// FtpGetSecurityInformationA/W against the fake server: the record's size rules, plain and
// secure clients, and the texts in both forms.
#include <cstring>

#include "support/tls_fixture.h"

namespace qnf::test {
namespace {

// Each test takes one client handle and reads its security record through
// FtpGetSecurityInformationA or W. The caller must put the record's size in dwSize before the
// call, and the first test pins what happens for a null pointer, a record one byte short and one
// 28 bytes too long. The other two connect over TLS and compare the protocol, certificate status,
// names and dates with what the fake server's certificate should give. The fixture initialises the
// library before each test and uninitialises it after, so a test need only disconnect its own
// handle.
TEST_F(TlsTest, RecordSizeIsCheckedAndTheWholeRecordCleared) {
    HCLIENT h = FtpConnectA("127.0.0.1", server.port(), 5);
    ASSERT_NE(h, INVALID_CLIENT);
    EXPECT_FALSE(FtpGetSecurityInformationA(h, nullptr));
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    SECURITYINFOA small{};
    // One byte short is the nearest size that must be refused. The 77 below marks the record: a
    // call that cleared it before checking the size would leave 0 there.
    small.dwSize = sizeof small - 1;
    small.dwProtocol = 77;
    EXPECT_FALSE(FtpGetSecurityInformationA(h, &small));
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    EXPECT_EQ(small.dwProtocol, 77u) << "untouched";

    // A larger record is cleared over all of it; a plain client reads zeros only.
    unsigned char big[sizeof(SECURITYINFOA) + 28];
    // A non-zero fill, so that a byte the call failed to clear shows up in the loop below.
    std::memset(big, 0xAB, sizeof big);
    DWORD size = sizeof big;
    std::memcpy(big, &size, sizeof size);
    ASSERT_TRUE(FtpGetSecurityInformationA(h, reinterpret_cast<LPSECURITYINFOA>(big)));
    DWORD written;
    std::memcpy(&written, big, sizeof written);
    // The size comes back as that of the record the library knows, not the larger one passed in.
    EXPECT_EQ(written, sizeof(SECURITYINFOA));
    for (std::size_t i = sizeof written; i < sizeof big; ++i) ASSERT_EQ(big[i], 0) << i;
    FtpDisconnect(h);
}

TEST_F(TlsTest, SecureClientReadsItsProtectionInBothForms) {
    FakeTls tls;
    ServeExplicit(tls);
    HCLIENT h = ConnectAndLogin();
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    SECURITYINFOA a{};
    a.dwSize = sizeof a;
    ASSERT_TRUE(FtpGetSecurityInformationA(h, &a)) << LastError();
    EXPECT_EQ(a.dwProtocol, static_cast<DWORD>(SECURITY_PROTOCOL_TLS13));
    EXPECT_EQ(a.dwKeyExchange, static_cast<DWORD>(SECURITY_KEYEX_ECDH));
    EXPECT_EQ(a.dwCertStatus, static_cast<DWORD>(SECURITY_CERTIFICATE_VALID));
    ASSERT_NE(a.lpszCertSubject, nullptr);
    // Only a part of the name is looked for, so other fields around it do not matter.
    EXPECT_NE(std::strstr(a.lpszCertSubject, "CN=localhost"), nullptr) << a.lpszCertSubject;
    ASSERT_NE(a.lpszCertIssuer, nullptr);
    EXPECT_NE(std::strstr(a.lpszCertIssuer, "CN=Test CA"), nullptr) << a.lpszCertIssuer;
    // The certificate was made an hour ago, valid for a day.
    EXPECT_LE(a.stCertIssued.wYear, a.stCertExpires.wYear);
    EXPECT_GE(a.stCertIssued.wYear, 2024);

    SECURITYINFOW w{};
    w.dwSize = sizeof w;
    ASSERT_TRUE(FtpGetSecurityInformationW(h, &w));
    EXPECT_EQ(w.dwProtocol, a.dwProtocol);
    EXPECT_EQ(w.stCertExpires.wDay, a.stCertExpires.wDay);
    ASSERT_NE(w.lpszCertSubject, nullptr);
    // The wide text is read as 16-bit units up to a zero unit, hence the u"" literal in the
    // search.
    std::u16string subject(reinterpret_cast<const char16_t*>(w.lpszCertSubject));
    EXPECT_NE(subject.find(u"CN=localhost"), std::u16string::npos);
    FtpDisconnect(h);
}

TEST_F(TlsTest, CertificateForAnotherNameNeedsTheUnverifiedOption) {
    FakeTls tls("ftp.elsewhere.test");
    ServeExplicit(tls);
    EXPECT_EQ(Connect(), INVALID_CLIENT);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_SECURE_CERTIFICATE));

    HCLIENT h = Connect(kExplicit | FTP_OPTION_SECURE_UNVERIFIED);
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    // The connection succeeded and the error is set all the same, as a warning. Callers must judge
    // success by the handle, and read the error before another call can replace it.
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_SECURE_CERTIFICATE));
    SECURITYINFOA a{};
    a.dwSize = sizeof a;
    ASSERT_TRUE(FtpGetSecurityInformationA(h, &a));
    EXPECT_EQ(a.dwCertStatus, static_cast<DWORD>(SECURITY_CERTIFICATE_NOMATCH));
    FtpDisconnect(h);
}

}  // namespace
}  // namespace qnf::test
