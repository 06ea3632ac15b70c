// The security provider, bound by name once per process: its function
// tables and the personal certificate store.
#pragma once

#include "platform/security_provider.h"

namespace qnf {

namespace sp = platform::security;

// Binds the provider once per process. 1, or 0 with ERROR_FTP_SECURE_INITIALIZE.
// A binding without a personal store sets ERROR_FTP_SECURE_CREDENTIALS and
// still succeeds.
int LoadSecurityProvider();
void UnloadSecurityProvider();
bool SecurityBindingAttempted();
bool SecurityReady();

const sp::SecurityFunctionTableA& Sspi();
struct CertificateFunctions {
    sp::CertOpenSystemStoreA_fn CertOpenSystemStoreA;
    sp::CertCloseStore_fn CertCloseStore;
    sp::CertFreeCertificateContext_fn CertFreeCertificateContext;
    sp::CertFindCertificateInStore_fn CertFindCertificateInStore;
    sp::CertFindChainInStore_fn CertFindChainInStore;
    sp::CertVerifyCertificateChainPolicy_fn CertVerifyCertificateChainPolicy;
    sp::CertFreeCertificateChain_fn CertFreeCertificateChain;
    sp::CertGetCertificateChain_fn CertGetCertificateChain;
    sp::CertGetNameStringA_fn CertGetNameStringA;
    sp::CertNameToStrA_fn CertNameToStrA;
};
const CertificateFunctions& Crypt();
sp::HCERTSTORE PersonalStore();

}  // namespace qnf
