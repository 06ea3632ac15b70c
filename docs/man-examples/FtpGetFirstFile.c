/* List a directory with sizes, marking subdirectories. */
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
        BOOL more;
        if (FtpOpenDirectory(client, "pub") == FTP_ERROR) {
            status = fail("LIST");
        } else {
            for (more = FtpGetFirstFile(client, &file); more;
                 more = FtpGetNextFile(client, &file))
                printf("%10lu %s%s\n", (unsigned long)file.dwFileSize,
                       file.szFileName, file.bIsDirectory ? "/" : "");
            if (FtpGetLastError() != ERROR_FTP_ENDOFLIST)
                status = fail("list");
            FtpCloseDirectory(client);
        }
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
