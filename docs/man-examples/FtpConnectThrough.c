/* Connect through a SOCKS5 proxy that resolves the server's name. */
#include <qnfcli32.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    FTPNETPROXY proxy;
    HCLIENT client;
    if (!FtpInitialize(NULL, NULL)) return 1;
    memset(&proxy, 0, sizeof proxy);
    proxy.dwSize = sizeof proxy;
    proxy.dwProxyType = FTP_NETPROXY_SOCKS5;
    proxy.dwFlags = FTP_NETPROXY_REMOTE_NAMES;
    proxy.lpszProxyHost = "socks.example.com";
    proxy.lpszProxyUser = "me";
    proxy.lpszProxyPassword = "proxy-secret";
    client =
        FtpConnectThrough("ftp.example.com", IPPORT_FTP, 30, 0, &proxy);
    if (client == INVALID_CLIENT)
        fprintf(stderr, "failed; the proxy answered %lu\n",
                (unsigned long)proxy.dwProxyReply);
    else
        FtpDisconnect(client);
    FtpUninitialize();
    return client == INVALID_CLIENT;
}
