/* Connect with explicit TLS (AUTH TLS), IPv4 only, and log in. */
#include <qnfcli32.h>
#include <stdio.h>

int main(void) {
    char text[128];
    HCLIENT client;
    DWORD options = FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH |
                    FTP_OPTION_SECURE_AUTH_TLS | FTP_OPTION_IPV4_ONLY;
    if (!FtpInitialize(NULL, NULL)) return 1;
    client = FtpConnectEx("ftp.example.com", IPPORT_FTP, 30, options);
    if (client == INVALID_CLIENT) {
        FtpGetErrorString(FtpGetLastError(), text, sizeof text);
        fprintf(stderr, "connect: %s\n", text);
        FtpUninitialize();
        return 1;
    }
    if (FtpLogin(client, "user", "secret", NULL) == FTP_ERROR)
        fprintf(stderr, "login refused\n");
    FtpDisconnect(client);
    FtpUninitialize();
    return 0;
}
