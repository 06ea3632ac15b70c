/* Trace one part of a program: each FtpEnableTrace is matched by one
   FtpDisableTrace. */
#include <qnfcli32.h>
#include <stdio.h>

static void traced_connect(const char* host) {
    HCLIENT client;
    BOOL tracing = FtpEnableTrace("connect.log", TRACE_ERROR);
    client = FtpConnect(host, IPPORT_FTP, 5);
    if (client == INVALID_CLIENT) fprintf(stderr, "no connection\n");
    FtpDisconnect(client);
    if (tracing) FtpDisableTrace();
}

int main(void) {
    if (!FtpInitialize(NULL, NULL)) return 1;
    traced_connect("ftp.example.com");
    FtpUninitialize();
    return 0;
}
