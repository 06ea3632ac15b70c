/* Read a VMS server's listing, whatever the detection found. */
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
        FTPFILESTATUS file;
        if (FtpGetDirectoryFormat(client) == FTP_DIRECTORY_AUTO)
            FtpSetDirectoryFormat(client, FTP_DIRECTORY_VMS);
        if (FtpOpenDirectory(client, "[PUB]") == FTP_ERROR) {
            status = fail("LIST");
        } else {
            if (FtpGetFirstFile(client, &file))
                printf("%s;%lu\n", file.szFileName,
                       (unsigned long)file.dwFileVersion);
            FtpCloseDirectory(client);
        }
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
