/* Read a remote text file line by line until its end. */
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
        char line[1024];
        int n;
        if (FtpOpenFile(client, "pub/readme.txt", FTP_FILE_READ) ==
            FTP_ERROR) {
            status = fail("RETR");
        } else {
            while (!FtpEndOfFile(client) &&
                   (n = FtpRead(client, line, sizeof line - 1)) > 0) {
                line[n] = 0;
                printf("| %s", line);
            }
            FtpCloseFile(client);
        }
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
