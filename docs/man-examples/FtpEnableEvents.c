/* Receive the client's events as messages to a window: wParam is the
   client, lParam the event code (low 16 bits) and error (high 16). */
#include <qnfcli32.h>
#include <qnfwin.h>
#include <stdio.h>

#define WM_FTP_EVENT (QNF_WM_USER + 1)

static QNFLRESULT procedure(QNFHWND window, uint32_t message,
                            QNFWPARAM wParam, QNFLPARAM lParam) {
    (void)window;
    if (message == WM_FTP_EVENT)
        printf("client %d: event 0x%lx, error %lu\n", (int)wParam,
               (unsigned long)(lParam & 0xFFFF),
               (unsigned long)((lParam >> 16) & 0xFFFF));
    return 0;
}

int main(void) {
    QNFHWND window = QnfWinCreateWindow(procedure, NULL);
    HCLIENT client;
    if (window == NULL || !FtpInitialize(NULL, NULL)) return 1;
    client = FtpConnect("ftp.example.com", IPPORT_FTP, 30);
    if (client != INVALID_CLIENT) {
        FtpEnableEvents(client, window, WM_FTP_EVENT);
        FtpLogin(client, "anonymous", "guest@example.com", NULL);
        FtpGetFile(client, "readme.txt", "pub/readme.txt", 0);
        FtpDisableEvents(client);
        FtpDisconnect(client);
    }
    FtpUninitialize();
    QnfWinDestroyWindow(window);
    return 0;
}
