/* Wine gap: Schannel offers no TLS 1.3. Credentials that ask for TLS 1.3 alone are refused,
   and with TLS 1.2 and 1.3 asked for, the handshake is TLS 1.2 even against servers that speak
   1.3. Exit status 0 when credentials for TLS 1.3 alone are granted, 1 when they are refused. */
#include <stdio.h>
#define SECURITY_WIN32
/* clang-format off */
#include <windows.h>
#include <wincrypt.h>
#include <security.h>
#include <schannel.h>
/* clang-format on */

int main(void) {
    SCHANNEL_CRED settings = {0};
    CredHandle credentials;
    TimeStamp expiry;
    SECURITY_STATUS status;
    settings.dwVersion = SCHANNEL_CRED_VERSION;
    settings.grbitEnabledProtocols = SP_PROT_TLS1_3_CLIENT;
    settings.dwFlags = SCH_CRED_NO_DEFAULT_CREDS | SCH_CRED_MANUAL_CRED_VALIDATION;
    status = AcquireCredentialsHandleA(NULL, (char*)UNISP_NAME_A, SECPKG_CRED_OUTBOUND, NULL,
                                       &settings, NULL, NULL, &credentials, &expiry);
    printf("AcquireCredentialsHandleA for TLS 1.3: 0x%lx\n", (unsigned long)status);
    if (status != SEC_E_OK) return 1;
    FreeCredentialsHandle(&credentials);
    return 0;
}
