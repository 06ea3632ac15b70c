/* Print every command and reply of a session, as on the wire. */
#include <qnfcli32.h>
#include <stdio.h>

static int fail(const char* what) {
    char text[128];
    FtpGetErrorString(FtpGetLastError(), text, sizeof text);
    fprintf(stderr, "%s: %s\n", what, text);
    return 1;
}

static void log_line(HCLIENT client, UINT kind, LPCSTR line,
                     DWORD_PTR param) {
    (void)client;
    (void)param;
    fprintf(stderr, "%s %s\n", kind == FTP_PROTOCOL_COMMAND ? ">" : "<",
            line);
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
        FtpSetProtocolLog(client, log_line, 0);
        if (FtpGetFile(client, "readme.txt", "pub/readme.txt", 0) ==
            FTP_ERROR)
            status = fail("download");
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
