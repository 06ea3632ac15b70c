/* Tell a refused command from a failed connection. */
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
        if (FtpCommand(client, "SITE", "CHMOD 644 pub/notes.txt") ==
            FTP_ERROR) {
            int code = FtpGetResultCode(client);
            if (code >= 400)
                fprintf(stderr, "the server refused it with %d\n",
                        code);
            else
                status = fail("SITE CHMOD");
        }
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
