/* A whole session: connect, log in, list a directory, download a file.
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
    FTPFILESTATUS file;
    HCLIENT client;
    BOOL more;
    int status = 0;
    if (!FtpInitialize(NULL, NULL)) return 1;
    client = FtpConnectEx("ftp.example.com", IPPORT_FTP, 30,
                          FTP_OPTION_USE_MLSD | FTP_OPTION_UTF8);
    if (client == INVALID_CLIENT) {
        status = fail("connect");
    } else if (FtpLogin(client, "anonymous", "guest@example.com",
                        NULL) == FTP_ERROR) {
        status = fail("login");
    } else {
        FtpSetPassiveMode(client, 1);
        if (FtpOpenDirectory(client, "pub") != FTP_ERROR) {
            for (more = FtpGetFirstFile(client, &file); more;
                 more = FtpGetNextFile(client, &file))
                printf("%s\n", file.szFileName);
            FtpCloseDirectory(client);
        }
        FtpSetFileType(client, FILE_TYPE_IMAGE);
        if (FtpGetFile(client, "readme.txt", "pub/readme.txt", 0) ==
            FTP_ERROR)
            status = fail("download");
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
