/* The error code of the last failed call of this thread. */
#include <qnfcli32.h>
#include <stdio.h>

int main(void) {
    HCLIENT client;
    if (!FtpInitialize(NULL, NULL)) return 1;
    FtpSetLastError(ERROR_FTP_NONE);
    client = FtpConnect("", IPPORT_FTP, 10); /* no host name */
    if (client == INVALID_CLIENT &&
        FtpGetLastError() == ERROR_FTP_HOSTNAME)
        printf("no such host: error %lu\n",
               (unsigned long)FtpGetLastError());
    FtpUninitialize();
    return 0;
}
