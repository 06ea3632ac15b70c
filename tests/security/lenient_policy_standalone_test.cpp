// A certificate provider whose SSL policy lets every chain pass, as one system
// provider does for a chain that ends at an issuer nobody trusts: the check
// must still find the server untrusted from the chain's own status. Runs in a
// process of its own, because the provider is bound once per process.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/module.h"
#include "platform/security_provider.h"
#include "support/tls_fixture.h"

namespace qnf::test {
namespace {

namespace sp = platform::security;

int PassEveryChain(std::uintptr_t policy, sp::PCCERT_CHAIN_CONTEXT chain,
                   const sp::CERT_CHAIN_POLICY_PARA* para, sp::CERT_CHAIN_POLICY_STATUS* status) {
    int ran = sp::CertVerifyCertificateChainPolicy(policy, chain, para, status);
    status->dwError = 0;
    status->lElementIndex = -1;
    return ran;
}

// The stand-in's certificate functions but for the policy.
const platform::Module& LenientCertificates() {
    static const std::vector<platform::ModuleExport> exports = [] {
        platform::Module real = sp::CertificateModule();
        std::vector<platform::ModuleExport> list(real.exports, real.exports + real.count);
        for (platform::ModuleExport& e : list)
            if (std::string(e.name) == "CertVerifyCertificateChainPolicy")
                e.proc = reinterpret_cast<void*>(&PassEveryChain);
        return list;
    }();
    static const platform::Module module{"CRYPT32.DLL", exports.data(), exports.size()};
    return module;
}

class LenientPolicy : public TlsTest {
  protected:
    void SetUp() override {
        platform::OverrideModule("CRYPT32.DLL", &LenientCertificates());
        TlsTest::SetUp();
    }
    DWORD CertificateStatus(HCLIENT h) {
        SECURITYINFOA info{};
        info.dwSize = sizeof info;
        EXPECT_TRUE(FtpGetSecurityInformationA(h, &info)) << LastError();
        return info.dwCertStatus;
    }
};

TEST_F(LenientPolicy, ServerOfAnUnknownCaStaysUntrusted) {
    FakeTls tls;
    ServeExplicit(tls);
    TempDir nowhere;  // no CA is trusted
    EnvVar noFile("SSL_CERT_FILE", nowhere.File("none.pem", "").c_str());
    EnvVar noDir("SSL_CERT_DIR", nowhere.path().c_str());
    EXPECT_EQ(Connect(), INVALID_CLIENT);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_SECURE_CERTIFICATE));

    HCLIENT h = Connect(kExplicit | FTP_OPTION_SECURE_UNVERIFIED);
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_SECURE_CERTIFICATE));
    EXPECT_EQ(CertificateStatus(h), static_cast<DWORD>(SECURITY_CERTIFICATE_UNTRUSTED));
    FtpDisconnect(h);
}

TEST_F(LenientPolicy, TrustedServerStillPasses) {
    FakeTls tls;
    ServeExplicit(tls);
    HCLIENT h = Connect();
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    EXPECT_EQ(CertificateStatus(h), static_cast<DWORD>(SECURITY_CERTIFICATE_VALID));
    FtpDisconnect(h);
}

}  // namespace
}  // namespace qnf::test
