/* Show the server's status and its system type. */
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
        char text[2048];
        if (FtpGetSystemInfo(client, text, sizeof text) != FTP_ERROR)
            printf("system: %s\n", text);
        if (FtpGetStatus(client, text, sizeof text) == 211)
            printf("status:\n%s\n", text);
        else
            status = fail("STAT");
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
