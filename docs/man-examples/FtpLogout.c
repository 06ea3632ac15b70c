/* End one user's session and log in as another on the same connection.
 */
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
        if (FtpLogout(client) == FTP_ERROR)
            status = fail("REIN");
        else if (FtpLogin(client, "backup", "secret", NULL) ==
                 FTP_ERROR)
            status = fail("second login");
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
