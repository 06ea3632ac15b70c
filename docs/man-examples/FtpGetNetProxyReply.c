/* After a failed passive transfer through an HTTP proxy, show the
   proxy's status. */
#include <qnfcli32.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    FTPNETPROXY proxy;
    HCLIENT client;
    if (!FtpInitialize(NULL, NULL)) return 1;
    memset(&proxy, 0, sizeof proxy);
    proxy.dwSize = sizeof proxy;
    proxy.dwProxyType = FTP_NETPROXY_HTTP;
    proxy.lpszProxyHost = "proxy.example.com";
    client = FtpConnectThrough("ftp.example.com", 0, 30, 0, &proxy);
    if (client != INVALID_CLIENT) {
        FtpLogin(client, "anonymous", "guest@example.com", NULL);
        FtpSetPassiveMode(client, 1);
        if (FtpGetFile(client, "readme.txt", "readme.txt", 0) ==
            FTP_ERROR)
            fprintf(stderr, "proxy status %d\n",
                    FtpGetNetProxyReply(client));
        FtpDisconnect(client);
    }
    FtpUninitialize();
    return 0;
}
