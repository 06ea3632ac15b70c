/* Reach ftp.example.com through an FTP proxy that takes user@host. */
#include <qnfcli32.h>
#include <stdio.h>

int main(void) {
    HCLIENT client;
    int status = 1;
    if (!FtpInitialize(NULL, NULL)) return 1;
    client = FtpProxyConnect(FTP_PROXY_USER, "proxy.example.com", 0,
                             NULL, NULL, "ftp.example.com", 30);
    if (client != INVALID_CLIENT) {
        /* sends USER anonymous@ftp.example.com */
        if (FtpLogin(client, "anonymous", "guest@example.com", NULL) !=
            FTP_ERROR)
            status = 0;
        FtpDisconnect(client);
    }
    FtpUninitialize();
    return status;
}
