/* A helper that logs in differently behind an OPEN proxy. */
#include <qnfcli32.h>
#include <stdio.h>

static int login(HCLIENT client) {
    if (FtpGetProxyType(client) == FTP_PROXY_OPEN)
        printf("through an OPEN proxy\n");
    return FtpLogin(client, "anonymous", "guest@example.com", NULL);
}

int main(void) {
    HCLIENT client;
    int status = 1;
    if (!FtpInitialize(NULL, NULL)) return 1;
    client = FtpProxyConnect(FTP_PROXY_OPEN, "proxy.example.com", 0,
                             NULL, NULL, "ftp.example.com", 30);
    if (client != INVALID_CLIENT) {
        if (login(client) != FTP_ERROR) status = 0;
        FtpDisconnect(client);
    }
    FtpUninitialize();
    return status;
}
