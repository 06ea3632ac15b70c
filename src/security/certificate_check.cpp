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
        sp::CERT_CHAIN_PARA chainPara{};
        chainPara.cbSize = sizeof chainPara;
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
            } else if (status.dwError != 0) {
                client->tlsPart->certificateStatus = status.dwError;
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
