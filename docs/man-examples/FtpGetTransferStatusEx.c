/* Show progress of a download of any size, with 64-bit counts. */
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
    FTPTRANSFERSTATUSEX s;
    (void)event;
    (void)error;
    (void)param;
    if (FtpGetTransferStatusEx(client, &s))
        fprintf(stderr, "%llu of %llu bytes\n",
                (unsigned long long)s.qwBytesCopied,
                (unsigned long long)s.qwBytesTotal);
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
        if (FtpGetFile(client, "dvd.iso", "pub/dvd.iso", 0) ==
            FTP_ERROR)
            status = fail("download");
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
