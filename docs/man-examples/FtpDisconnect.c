/* Connect, log in and end the session with QUIT. */
#include <qnfcli32.h>
#include <stdio.h>

int main(void) {
    HCLIENT client;
    int status = 1;
    if (!FtpInitialize(NULL, NULL)) return 1;
    client = FtpConnect("ftp.example.com", IPPORT_FTP, 30);
    if (client != INVALID_CLIENT) {
        if (FtpLogin(client, "anonymous", "guest@example.com", NULL) !=
            FTP_ERROR)
            status = 0;
        FtpDisconnect(client); /* the handle is invalid from here on */
    }
    FtpUninitialize();
    return status;
}
