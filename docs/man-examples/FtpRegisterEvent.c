/* Log every reply and the start of each download through callbacks. */
#include <qnfcli32.h>
#include <stdio.h>

static int fail(const char* what) {
    char text[128];
    FtpGetErrorString(FtpGetLastError(), text, sizeof text);
    fprintf(stderr, "%s: %s\n", what, text);
    return 1;
}

static void on_event(HCLIENT client, UINT event, DWORD error,
                     DWORD_PTR param) {
    const char* name = (const char*)param;
    if (event == FTP_EVENT_COMMAND)
        fprintf(stderr, "%s: reply %d (error %lu)\n", name,
                FtpGetResultCode(client), (unsigned long)error);
    else
        fprintf(stderr, "%s: download starts\n", name);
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
        FtpRegisterEvent(client, FTP_EVENT_COMMAND | FTP_EVENT_GETFILE,
                         on_event, (DWORD_PTR) "demo");
        if (FtpGetFile(client, "readme.txt", "pub/readme.txt", 0) ==
            FTP_ERROR)
            status = fail("download");
        FtpRegisterEvent(client, FTP_EVENT_COMMAND | FTP_EVENT_GETFILE,
                         NULL, 0);
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
