/* Mirror pub/docs into ./docs, deleting what the server no longer has.
 */
#include <qnfcli32.h>
#include <stdio.h>
#include <string.h>

static int fail(const char* what) {
    char text[128];
    FtpGetErrorString(FtpGetLastError(), text, sizeof text);
    fprintf(stderr, "%s: %s\n", what, text);
    return 1;
}

static BOOL report(HCLIENT client, LPFTPMIRRORACTION action,
                   DWORD_PTR param) {
    (void)client;
    (void)param;
    if (action->dwAction == FTP_MIRROR_ACTION_COPY)
        printf("copy %s\n", action->szPath);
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
        FTPMIRROROPTIONS options;
        memset(&options, 0, sizeof options);
        options.dwSize = sizeof options;
        options.dwFlags = FTP_MIRROR_DOWNLOAD | FTP_MIRROR_DELETE;
        options.dwMaxDelete = 50;
        options.lpszExclude = "*.tmp";
        options.lpfnAction = report;
        FtpSetFileType(client, FILE_TYPE_IMAGE);
        if (FtpMirrorDirectory(client, "docs", "pub/docs", &options) ==
            FTP_ERROR)
            status = fail("mirror");
        printf("%lu copied, %lu deleted, %lu unchanged\n",
               (unsigned long)options.dwFilesCopied,
               (unsigned long)options.dwFilesDeleted,
               (unsigned long)options.dwFilesSkipped);
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
