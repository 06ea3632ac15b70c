/* Fetch three named files over four connections, then send two back. */
#include <qnfcli32.h>
#include <stdio.h>

static int fail(const char* what) {
    char text[128];
    FtpGetErrorString(FtpGetLastError(), text, sizeof text);
    fprintf(stderr, "%s: %s\n", what, text);
    return 1;
}

int main(void) {
    static const LPCSTR remote[] = {"pub/a.tar", "pub/b.tar", "c.txt"};
    static const LPCSTR local[] = {"a.tar", "b.tar", "c.txt"};
    static const LPCSTR sent[] = {"notes.txt", "log/today.log"};
    static const LPCSTR named[] = {"incoming/notes.txt",
                                   "incoming/today.log"};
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
        FtpSetFileType(client, FILE_TYPE_IMAGE);
        FtpSetTransferConnections(client, 4);
        if (FtpGetNamedFiles(client, 3, local, remote, 0) == FTP_ERROR)
            status = fail("download");
        else if (FtpPutNamedFiles(client, 2, sent, named, 0) ==
                 FTP_ERROR)
            status = fail("upload");
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
