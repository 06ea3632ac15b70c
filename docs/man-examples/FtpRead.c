/* Copy a remote file to standard output through a stream. */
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
        char buffer[65536];
        int n;
        FtpSetFileType(client, FILE_TYPE_IMAGE);
        if (FtpOpenFile(client, "pub/readme.txt", FTP_FILE_READ) ==
            FTP_ERROR) {
            status = fail("RETR");
        } else {
            while ((n = FtpRead(client, buffer, sizeof buffer)) > 0)
                fwrite(buffer, 1, (size_t)n, stdout);
            if (n == FTP_ERROR && FtpGetLastError() != ERROR_FTP_EOF)
                status = fail("read");
            if (FtpCloseFile(client) == FTP_ERROR && status == 0)
                status = fail("close");
        }
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
