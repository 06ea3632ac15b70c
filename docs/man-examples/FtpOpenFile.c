/* Upload a generated text file through a stream. */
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
        char line[64];
        int i;
        if (FtpOpenFile(client, "incoming/numbers.txt",
                        FTP_FILE_WRITE) == FTP_ERROR) {
            status = fail("STOR");
        } else {
            for (i = 1; i <= 100 && status == 0; i++) {
                int n = snprintf(line, sizeof line, "%d\r\n", i);
                if (FtpWrite(client, line, n) == FTP_ERROR)
                    status = fail("write");
            }
            if (FtpCloseFile(client) == FTP_ERROR && status == 0)
                status = fail("close");
        }
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
