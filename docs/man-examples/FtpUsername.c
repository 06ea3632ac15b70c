/* Log in step by step, for a server that also asks for an account. */
#include <qnfcli32.h>
#include <stdio.h>

int main(void) {
    HCLIENT client;
    int code = FTP_ERROR;
    if (!FtpInitialize(NULL, NULL)) return 1;
    client = FtpConnect("ftp.example.com", IPPORT_FTP, 30);
    if (client != INVALID_CLIENT) {
        code = FtpUsername(client, "user");
        if (code == 331) code = FtpPassword(client, "secret");
        if (code == 332) code = FtpAccount(client, "billing");
        printf("login ends with %d\n", code);
        FtpDisconnect(client);
    }
    FtpUninitialize();
    return code == 230 ? 0 : 1;
}
