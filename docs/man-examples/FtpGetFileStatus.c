/* Print the size, owner and time of one remote file. */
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
        FTPFILESTATUS file;
        if (!FtpGetFileStatus(client, "pub/readme.txt", &file)) {
            status = fail("STAT");
        } else {
            SYSTEMTIME* t = &file.stFileDate;
            printf("%s %lu bytes, owner %s, %04u-%02u-%02u %02u:%02u\n",
                   file.szFileName, (unsigned long)file.dwFileSize,
                   file.szFileOwner, t->wYear, t->wMonth, t->wDay,
                   t->wHour, t->wMinute);
        }
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
