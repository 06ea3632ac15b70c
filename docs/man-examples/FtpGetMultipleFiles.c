/* Fetch every .txt file of pub/docs, send every .log file of ./logs. */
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
        if (FtpGetMultipleFiles(client, ".", "pub/docs", "*.txt") ==
            FTP_ERROR)
            status = fail("download");
        else if (FtpPutMultipleFiles(client, "logs", "incoming",
                                     "*.log") == FTP_ERROR)
            status = fail("upload");
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
