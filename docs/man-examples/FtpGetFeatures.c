/* Look for an extension in the server's FEAT list. */
#include <qnfcli32.h>
#include <stdio.h>
#include <string.h>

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
        char features[4096];
        if (FtpGetFeatures(client, features, sizeof features) ==
            FTP_ERROR)
            status = fail("FEAT");
        else
            printf("MDTM %s\n",
                   strstr(features, "MDTM\n") ? "yes" : "no");
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
