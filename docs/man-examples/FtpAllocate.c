/* Reserve room for a 10 MB upload before sending it. */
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
        if (FtpAllocate(client, 10000000, 0) == FTP_ERROR)
            status = fail("ALLO");
        else if (FtpSetFileType(client, FILE_TYPE_IMAGE) == FTP_ERROR ||
                 FtpPutFile(client, "backup.tar", "incoming/backup.tar",
                            0) == FTP_ERROR)
            status = fail("upload");
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
