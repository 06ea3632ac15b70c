// Validating the server's certificate chain and its name against the host
// name the caller connected to.
#include "frame/errors.h"
#include "frame/wide.h"
#include "security/credentials.h"
#include "security/tls_session.h"

namespace qnf {
namespace {

// A check that could not run must not read as a passed one (status 0).
constexpr DWORD kCheckNotMade = sp::CERT_E_CHAINING;

// What the chain's own trust status holds against the server, when the
// policy found nothing: a provider's SSL policy may let a chain that ends at
// an issuer nobody trusts pass, which must not make the server trusted. In
// the order the policy reports them.
DWORD ChainError(sp::PCCERT_CHAIN_CONTEXT chain) {
    sp::ULONG status = chain->TrustStatus.dwErrorStatus;
    if (status & sp::CERT_TRUST_IS_NOT_SIGNATURE_VALID) return sp::TRUST_E_CERT_SIGNATURE;
    if (status & (sp::CERT_TRUST_IS_UNTRUSTED_ROOT | sp::CERT_TRUST_IS_PARTIAL_CHAIN))
        return sp::CERT_E_UNTRUSTEDROOT;
    if (status & sp::CERT_TRUST_IS_REVOKED) return sp::CERT_E_REVOKED;
    if (status & sp::CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return sp::CERT_E_WRONG_USAGE;
    if (status & sp::CERT_TRUST_IS_NOT_TIME_VALID) return sp::CERT_E_EXPIRED;
    return 0;
}

}  // namespace

int CheckServerCertificate(FtpClient& record, int channel) {
    FtpClient* client = &record;
    if (!SecurityReady()) return FailZero(ERROR_FTP_SECURE_INITIALIZE);
    if (client->tlsPart == nullptr) return FailZero(ERROR_FTP_SECURE_CERTIFICATE);  // no TLS yet
    sp::CtxtHandle* context = ChannelContext(client, channel);
    sp::PCCERT_CONTEXT certificate = nullptr;
    if (context == nullptr ||
        Sspi().QueryContextAttributesA(context, sp::SECPKG_ATTR_REMOTE_CERT_CONTEXT,
                                       &certificate) != sp::SEC_E_OK ||
        certificate == nullptr) {
        client->tlsPart->certificateStatus = kCheckNotMade;
        return FailZero(ERROR_FTP_SECURE_CERTIFICATE);
    }

    int result = 0;
    WCHAR host[kNameWidth];
    sp::PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (client->hostName[0] == '\0') {
        SetLastError(ERROR_FTP_HOSTNAME);
    } else {
        Utf8ToUtf16(client->hostName, host, kNameWidth);
        // A server's certificate, not one meant for another use: a chain
        // built for that usage has the usage checked with it.
        char serverAuth[] = "1.3.6.1.5.5.7.3.1";
        char* usages[] = {serverAuth};
        sp::CERT_CHAIN_PARA chainPara{};
        chainPara.cbSize = sizeof chainPara;
        chainPara.RequestedUsage.dwType = sp::USAGE_MATCH_TYPE_AND;
        chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
        chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
        if (!Crypt().CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore,
                                             &chainPara, 0, nullptr, &chain)) {
            client->tlsPart->certificateStatus = kCheckNotMade;
            SetLastError(ERROR_FTP_SECURE_CERTIFICATE);
        } else {
            sp::SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
            ssl.cbSize = sizeof ssl;
            ssl.dwAuthType = sp::AUTHTYPE_SERVER;
            ssl.pwszServerName = host;
            sp::CERT_CHAIN_POLICY_PARA policy{};
            policy.cbSize = sizeof policy;
            policy.pvExtraPolicyPara = &ssl;
            sp::CERT_CHAIN_POLICY_STATUS status{};
            status.cbSize = sizeof status;
            if (!Crypt().CertVerifyCertificateChainPolicy(sp::CERT_CHAIN_POLICY_SSL, chain, &policy,
                                                          &status)) {
                client->tlsPart->certificateStatus = kCheckNotMade;
                SetLastError(ERROR_FTP_SECURE_CERTIFICATE);
            } else if (DWORD error = status.dwError != 0 ? status.dwError : ChainError(chain)) {
                client->tlsPart->certificateStatus = error;
                SetLastError(ERROR_FTP_SECURE_CERTIFICATE);
            } else {
                client->tlsPart->certificateStatus = 0;
                result = 1;
            }
        }
    }
    if (chain != nullptr) Crypt().CertFreeCertificateChain(chain);
    Crypt().CertFreeCertificateContext(certificate);
    return result;
}

}  // namespace qnf
