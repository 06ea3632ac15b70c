/* A parallel download that finishes what an earlier failed run left. */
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
        FtpSetFileType(client, FILE_TYPE_IMAGE);
        FtpSetTransferConnections(client, 4);
        if (FtpGetFileParallel(client, "big.iso", "pub/big.iso",
                               FTP_PARALLEL_RESUME) == FTP_ERROR)
            status = fail("download");
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
