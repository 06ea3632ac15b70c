/* In a progress callback, call the library only when no wait is in
 * progress. */
#include <qnfcli32.h>
#include <stdio.h>

static int fail(const char* what) {
    char text[128];
    FtpGetErrorString(FtpGetLastError(), text, sizeof text);
    fprintf(stderr, "%s: %s\n", what, text);
    return 1;
}

static void progress(HCLIENT client, UINT event, DWORD error,
                     DWORD_PTR param) {
    (void)event;
    (void)error;
    (void)param;
    fprintf(stderr, "%s\n",
            FtpIsBlocking(client) ? "inside a wait" : "between waits");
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
        FtpSetFileType(client, FILE_TYPE_IMAGE);
        FtpRegisterEvent(client, FTP_EVENT_PROGRESS, progress, 0);
        if (FtpGetFile(client, "big.iso", "pub/big.iso", 0) ==
            FTP_ERROR)
            status = fail("download");
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
