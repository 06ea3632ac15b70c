/* List the names in pub, then the parsed entries of pub/docs. */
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
        char line[1024];
        FTPFILESTATUS file;
        int n;
        if (FtpFileList(client, "pub", 1) != FTP_ERROR) {
            while ((n = FtpRead(client, line, sizeof line - 1)) > 0) {
                line[n] = 0;
                fputs(line, stdout);
            }
            FtpCloseDirectory(client);
        }
        if (FtpOpenDirectory(client, "pub/docs") == FTP_ERROR) {
            status = fail("LIST");
        } else {
            for (n = FtpGetFirstFile(client, &file); n;
                 n = FtpGetNextFile(client, &file))
                printf("%s\n", file.szFileName);
            FtpCloseDirectory(client);
        }
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
