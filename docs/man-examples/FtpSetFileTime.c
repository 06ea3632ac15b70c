/* Upload a file and set its modification time on the server (UTC). */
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
        SYSTEMTIME t = {0};
        t.wYear = 2027;
        t.wMonth = 1;
        t.wDay = 4;
        t.wHour = 12;
        if (FtpPutFile(client, "notes.txt", "incoming/notes.txt", 0) ==
            FTP_ERROR)
            status = fail("upload");
        else if (FtpSetFileTime(client, "incoming/notes.txt", &t) ==
                 FTP_ERROR)
            status = fail("time");
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
