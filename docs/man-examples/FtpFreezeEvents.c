/* An asynchronous download that holds its events back while it saves
   a checkpoint between two messages of its loop. */
#include <qnfcli32.h>
#include <qnfwin.h>
#include <stdio.h>

#define WM_SOCKET (QNF_WM_USER + 1)

static void on_data(HCLIENT client, UINT event, DWORD error,
                    DWORD_PTR param) {
    static char buffer[65536];
    INT n;
    (void)event;
    (void)error;
    while ((n = FtpRead(client, buffer, sizeof buffer)) > 0)
        fwrite(buffer, 1, (size_t)n, (FILE*)param);
    if (FtpGetLastError() != ERROR_FTP_RETRY) QnfWinPostQuitMessage(0);
}

static QNFLRESULT procedure(QNFHWND w, uint32_t m, QNFWPARAM wp,
                            QNFLPARAM lp) {
    (void)w, (void)m, (void)wp, (void)lp;
    return 0;
}

int main(void) {
    QNFMSG msg;
    QNFHWND window = QnfWinCreateWindow(procedure, NULL);
    FILE* out = fopen("readme.txt", "wb");
    HCLIENT client;
    if (window == NULL || out == NULL || !FtpInitialize(NULL, NULL))
        return 1;
    client = FtpConnect("ftp.example.com", IPPORT_FTP, 30);
    if (client != INVALID_CLIENT &&
        FtpLogin(client, "anonymous", "guest@example.com", NULL) !=
            FTP_ERROR &&
        FtpAsyncNotify(client, window, WM_SOCKET) != FTP_ERROR) {
        FtpRegisterEvent(client,
                         FTP_EVENT_READDATA | FTP_EVENT_CLOSEDATA,
                         on_data, (DWORD_PTR)out);
        if (FtpOpenFile(client, "pub/readme.txt", FTP_FILE_READ) !=
            FTP_ERROR) {
            while (QnfWinGetMessage(&msg, NULL, 0, 0) > 0) {
                QnfWinDispatchMessage(&msg);
                FtpFreezeEvents(client, 1);
                fflush(out); /* no event handler runs meanwhile */
                FtpFreezeEvents(client, 0); /* held ones come now */
            }
            FtpCloseFile(client);
        }
        FtpAsyncNotify(client, NULL, 0);
    }
    FtpDisconnect(client);
    FtpUninitialize();
    fclose(out);
    QnfWinDestroyWindow(window);
    return 0;
}
