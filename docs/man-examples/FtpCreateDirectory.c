/* Make a directory, delete a file and remove an old directory. */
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
        if (FtpCreateDirectory(client, "incoming/2027") == FTP_ERROR &&
            FtpGetLastError() != ERROR_FTP_DIRECTORY_EXISTS)
            status = fail("MKD");
        else if (FtpRemoveFile(client, "incoming/old.log") == FTP_ERROR)
            status = fail("DELE");
        else if (FtpRemoveDirectory(client, "incoming/2026") ==
                 FTP_ERROR)
            status = fail("RMD");
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
