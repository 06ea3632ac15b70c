/* Print a remote file's modification time (UTC). */
#include <qnfcli32.h>
#include <stdio.h>

static int fail(const char* what) {
    char text[128];
    FtpGetErrorString(FtpGetLastError(), text, sizeof text);
    fprintf(stderr, "%s: %s\n", what, text);
    return 1;
}

int main(void) {
    HCLIENT client;
    int status = 0;
    if (!FtpInitialize(NULL, NULL)) return 1;
    client = FtpConnect("ftp.example.com", IPPORT_FTP, 30);
    if (client == INVALID_CLIENT) {
        status = fail("connect");
    } else if (FtpLogin(client, "anonymous", "guest@example.com",
                        NULL) == FTP_ERROR) {
        status = fail("login");
    } else {
        SYSTEMTIME t;
        if (FtpGetFileTime(client, "pub/readme.txt", &t) == FTP_ERROR)
            status = fail("MDTM");
        else
            printf("%04u-%02u-%02u %02u:%02u:%02u UTC\n", t.wYear,
                   t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
