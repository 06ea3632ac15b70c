/* A large upload over four connections. */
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
        if (FtpPutFileParallel(client, "big.iso", "incoming/big.iso",
                               0) == FTP_ERROR)
            status = fail("upload");
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
