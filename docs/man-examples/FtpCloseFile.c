/* Check the server's final reply after a stream: only it says the file
 * is complete. */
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
        static const char data[] = "hello\n";
        if (FtpOpenFile(client, "incoming/hello.txt", FTP_FILE_WRITE) ==
            FTP_ERROR) {
            status = fail("STOR");
        } else {
            FtpWrite(client, data, (INT)(sizeof data - 1));
            if (FtpCloseFile(client) == FTP_ERROR)
                status = fail("upload incomplete");
            else
                printf("stored: %d\n", FtpGetResultCode(client));
        }
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
