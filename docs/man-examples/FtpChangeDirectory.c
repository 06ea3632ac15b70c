/* Enter pub/linux, then go one level up again. */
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
        char path[512];
        if (FtpChangeDirectory(client, "pub/linux") == FTP_ERROR) {
            status = fail("CWD");
        } else {
            FtpGetDirectory(client, path, sizeof path);
            printf("now in %s\n", path);
            if (FtpChangeDirectoryUp(client) == FTP_ERROR)
                status = fail("CDUP");
        }
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
