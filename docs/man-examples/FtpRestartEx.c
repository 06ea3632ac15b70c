/* Continue a download of a file larger than 4 GiB. */
#include <qnfcli32.h>
#include <stdio.h>
#include <sys/stat.h>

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
        struct stat local;
        FtpSetFileType(client, FILE_TYPE_IMAGE);
        if (stat("dvd.iso", &local) == 0 && local.st_size > 0)
            FtpRestartEx(client, (uint64_t)local.st_size);
        if (FtpGetFile(client, "dvd.iso", "pub/dvd.iso", 0) ==
            FTP_ERROR)
            status = fail("download");
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
