/* Append a line to a remote log file. */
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
        static const char line[] = "backup done\r\n";
        if (FtpOpenFile(client, "logs/backup.log", FTP_FILE_APPEND) ==
            FTP_ERROR)
            status = fail("APPE");
        else if (FtpWrite(client, line, (INT)(sizeof line - 1)) ==
                 FTP_ERROR)
            status = fail("write");
        if (FtpCloseFile(client) == FTP_ERROR && status == 0)
            status = fail("close");
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
