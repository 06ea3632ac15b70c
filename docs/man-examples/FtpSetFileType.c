/* Download a binary file: image type, stream mode, file structure. */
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
        if (FtpSetFileType(client, FILE_TYPE_IMAGE) != 200 ||
            FtpSetFileMode(client, FILE_MODE_STREAM) != 200 ||
            FtpSetFileStructure(client, FILE_STRUCT_NONE) != 200)
            status = fail("TYPE, MODE or STRU");
        else if (FtpGetFile(client, "linux.iso", "pub/linux.iso", 0) ==
                 FTP_ERROR)
            status = fail("download");
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
