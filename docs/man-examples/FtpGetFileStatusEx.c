/* Sizes of files of 4 GiB and more: the 64-bit records. */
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
        FTPFILESTATUSEX file;
        uint64_t bytes;
        BOOL more;
        if (FtpGetFileLengthEx(client, "pub/dvd.iso", &bytes) !=
            FTP_ERROR)
            printf("dvd.iso: %llu bytes\n", (unsigned long long)bytes);
        if (FtpGetFileStatusEx(client, "pub/dvd.iso", &file))
            printf("owner %s\n", file.szFileOwner);
        if (FtpOpenDirectory(client, "pub") == FTP_ERROR) {
            status = fail("LIST");
        } else {
            for (more = FtpGetFirstFileEx(client, &file); more;
                 more = FtpGetNextFileEx(client, &file))
                printf("%15llu %s\n",
                       (unsigned long long)file.qwFileSize,
                       file.szFileName);
            FtpCloseDirectory(client);
        }
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
