/* Connect with implicit TLS and describe the protection. */
#include <qnfcli32.h>
#include <stdio.h>

int main(void) {
    SECURITYINFO info;
    HCLIENT client;
    if (!FtpInitialize(NULL, NULL)) return 1;
    client = FtpConnectEx("ftp.example.com", IPPORT_FTPS, 30,
                          FTP_OPTION_SECURE);
    if (client == INVALID_CLIENT) {
        fprintf(stderr, "no TLS connection\n");
        FtpUninitialize();
        return 1;
    }
    info.dwSize = sizeof info;
    if (FtpGetSecurityInformation(client, &info))
        printf("%s, %lu-bit cipher, certificate of %s\n",
               info.dwProtocol == SECURITY_PROTOCOL_TLS13 ? "TLS 1.3"
                                                          : "TLS",
               (unsigned long)info.dwCipherStrength,
               info.lpszCertSubject ? info.lpszCertSubject : "?");
    FtpDisconnect(client);
    FtpUninitialize();
    return 0;
}
