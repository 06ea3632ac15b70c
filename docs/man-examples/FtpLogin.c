/* Log in and tell a wrong password from other failures. */
#include <qnfcli32.h>
#include <stdio.h>

int main(void) {
    HCLIENT client;
    int status = 1;
    if (!FtpInitialize(NULL, NULL)) return 1;
    client = FtpConnect("ftp.example.com", IPPORT_FTP, 30);
    if (client != INVALID_CLIENT) {
        int code = FtpLogin(client, "user", "secret", NULL);
        if (code != FTP_ERROR)
            status = 0;
        else if (FtpGetLastError() == ERROR_FTP_LOGIN ||
                 FtpGetLastError() == ERROR_FTP_NOLOGIN)
            fprintf(stderr, "login refused: %d\n",
                    FtpGetResultCode(client));
        FtpDisconnect(client);
    }
    FtpUninitialize();
    return status;
}
