/* Continue an interrupted download from the size of the local part. */
#include <qnfcli32.h>
#include <stdio.h>
#include <sys/stat.h>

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
        struct stat local;
        FtpSetFileType(client, FILE_TYPE_IMAGE);
        if (stat("big.iso", &local) == 0 && local.st_size > 0)
            FtpRestart(client, (DWORD)local.st_size);
        if (FtpGetFile(client, "big.iso", "pub/big.iso", 0) ==
            FTP_ERROR)
            status = fail("download");
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
