// The provider and the certificate functions as modules of named entry points.
#include "platform/security_provider.h"

namespace platform::security {
namespace {

// Publishes the provider and certificate functions as tables pairing a name with an address. Proc
// erases each function's type so that differing signatures fit one table; whoever looks an entry
// up must cast it back to the matching _fn type before calling it.
template <typename F>
void* Proc(F* f) {
    return reinterpret_cast<void*>(f);
}

// The other provider calls are reached through the table InitSecurityInterfaceA returns;
// ResumeSessionFrom has no slot there, so it needs its own name here.
const platform::ModuleExport kProviderExports[] = {
    {"InitSecurityInterfaceA", Proc(&InitSecurityInterfaceA)},
    {"ResumeSessionFrom", Proc(&ResumeSessionFrom)},
};

const platform::ModuleExport kCertificateExports[] = {
    {"CertOpenSystemStoreA", Proc(&CertOpenSystemStoreA)},
    {"CertCloseStore", Proc(&CertCloseStore)},
    {"CertFreeCertificateContext", Proc(&CertFreeCertificateContext)},
    {"CertFindCertificateInStore", Proc(&CertFindCertificateInStore)},
    {"CertFindChainInStore", Proc(&CertFindChainInStore)},
    {"CertVerifyCertificateChainPolicy", Proc(&CertVerifyCertificateChainPolicy)},
    {"CertFreeCertificateChain", Proc(&CertFreeCertificateChain)},
    {"CertGetCertificateChain", Proc(&CertGetCertificateChain)},
    {"CertGetNameStringA", Proc(&CertGetNameStringA)},
    {"CertNameToStrA", Proc(&CertNameToStrA)},
    {"CertDuplicateCertificateContext", Proc(&CertDuplicateCertificateContext)},
};

// Taking the array by reference keeps its length in the type: kProviderExports gives 2,
// kCertificateExports 11. A plain pointer does not compile.
template <typename T, std::size_t N>
constexpr std::size_t Count(const T (&)[N]) {
    return N;
}

}  // namespace

// The version word is padded to a pointer: 28 pointer-sized entries.
static_assert(sizeof(SecurityFunctionTableA) == 28 * sizeof(void*));

SecurityFunctionTableA* InitSecurityInterfaceA() {
    // Built once, on the first call, even when threads race; every caller then shares this one
    // writable table and must not free it.
    static SecurityFunctionTableA table = [] {
        // Value-initialisation nulls the slots not assigned below, so callers can test an entry
        // before using it.
        SecurityFunctionTableA t{};
        t.dwVersion = SECURITY_SUPPORT_PROVIDER_INTERFACE_VERSION;
        t.AcquireCredentialsHandleA = &AcquireCredentialsHandleA;
        t.FreeCredentialsHandle = &FreeCredentialsHandle;
        t.InitializeSecurityContextA = &InitializeSecurityContextA;
        t.DeleteSecurityContext = &DeleteSecurityContext;
        t.ApplyControlToken = &ApplyControlToken;
        t.QueryContextAttributesA = &QueryContextAttributesA;
        t.FreeContextBuffer = &FreeContextBuffer;
        t.EncryptMessage = &EncryptMessage;
        t.DecryptMessage = &DecryptMessage;
        return t;
    }();
    return &table;
}

platform::Module SecurityModule() {
    return {"SECUR32.DLL", kProviderExports, Count(kProviderExports)};
}

platform::Module CertificateModule() {
    return {"CRYPT32.DLL", kCertificateExports, Count(kCertificateExports)};
}

}  // namespace platform::security
