/* Wine gap: Schannel takes any five bytes for a record header. A server that answers the
   client hello with a plain FTP greeting ("220 ready") sends no TLS record: Windows fails the
   handshake at once with an error status, while Wine reads "220 r" as a record of 8306 bytes and
   asks for the rest (SEC_E_INCOMPLETE_MESSAGE), so the client waits for bytes that never come. Exit
   status 0 when the reply fails the handshake, 1 when more bytes are asked for, 2 when the first
   step did not give a client hello (nothing shown). */
#include <stdio.h>
#include <string.h>
#define SECURITY_WIN32
/* clang-format off */
#include <windows.h>
#include <wincrypt.h>
#include <security.h>
#include <schannel.h>
/* clang-format on */

int main(void) {
    const ULONG flags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                        ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM;
    char greeting[] = "220 ready\r\n";
    SCHANNEL_CRED settings;
    CredHandle credentials;
    CtxtHandle context;
    TimeStamp expiry;
    ULONG attributes;
    SecBuffer out = {0, SECBUFFER_TOKEN, NULL}, in[2];
    SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, &out}, inDesc = {SECBUFFER_VERSION, 2, in};
    SECURITY_STATUS status;
    memset(&settings, 0, sizeof settings);
    settings.dwVersion = SCHANNEL_CRED_VERSION;
    settings.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    settings.dwFlags = SCH_CRED_NO_DEFAULT_CREDS | SCH_CRED_MANUAL_CRED_VALIDATION;
    if (AcquireCredentialsHandleA(NULL, (char*)UNISP_NAME_A, SECPKG_CRED_OUTBOUND, NULL, &settings,
                                  NULL, NULL, &credentials, &expiry) != SEC_E_OK)
        return 2;
    status = InitializeSecurityContextA(&credentials, NULL, (char*)"localhost", flags, 0, 0, NULL,
                                        0, &context, &outDesc, &attributes, &expiry);
    if (status != SEC_I_CONTINUE_NEEDED || out.cbBuffer == 0) return 2;
    FreeContextBuffer(out.pvBuffer);

    in[0].BufferType = SECBUFFER_TOKEN;
    in[0].cbBuffer = (ULONG)strlen(greeting);
    in[0].pvBuffer = greeting;
    in[1].BufferType = SECBUFFER_EMPTY;
    in[1].cbBuffer = 0;
    in[1].pvBuffer = NULL;
    out.cbBuffer = 0;
    out.pvBuffer = NULL;
    status = InitializeSecurityContextA(&credentials, &context, NULL, flags, 0, 0, &inDesc, 0, NULL,
                                        &outDesc, &attributes, &expiry);
    printf("a plain greeting as the server's reply: 0x%lx (%s)\n", (unsigned long)status,
           status == SEC_E_INCOMPLETE_MESSAGE ? "more bytes asked for" : "handshake over");
    if (out.pvBuffer != NULL) FreeContextBuffer(out.pvBuffer);
    DeleteSecurityContext(&context);
    FreeCredentialsHandle(&credentials);
    return status == SEC_E_INCOMPLETE_MESSAGE ? 1 : 0;
}
