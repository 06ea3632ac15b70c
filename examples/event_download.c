/*
 * An event-driven download: the program's window receives the data
 * connection's socket notifications, the library reads what has arrived and
 * raises FTP_EVENT_READDATA, and the program takes the bytes in its event
 * handler. Nothing waits for the network but the message loop.
 *
 *   FTP_PASSWORD=... event_download HOST PORT USER REMOTE-FILE LOCAL-FILE
 */
#include <qnfcli32.h>
#include <qnfwin.h>
#include <stdio.h>
#include <stdlib.h>

#define WM_SOCKET_NOTIFY (QNF_WM_USER + 1)

struct download {
    FILE* out;
    long long bytes;
    DWORD error;
};

/* Read events, and the close of the data connection: take everything there
   is; "try again" means the rest comes with a later event. */
static void on_data(HCLIENT client, UINT event, DWORD error, DWORD_PTR param) {
    struct download* d = (struct download*)param;
    static char buffer[65536];
    (void)event;
    (void)error;
    for (;;) {
        INT n = FtpRead(client, buffer, sizeof buffer);
        if (n > 0) {
            if (fwrite(buffer, 1, (size_t)n, d->out) != (size_t)n) d->error = ERROR_FTP_WRITEFILE;
            d->bytes += n;
            continue;
        }
        if (FtpGetLastError() == ERROR_FTP_RETRY) return;
        if (FtpGetLastError() != ERROR_FTP_EOF) d->error = FtpGetLastError();
        QnfWinPostQuitMessage(0); /* done: the message loop ends */
        return;
    }
}

/* The window's own procedure; the library's runs first and passes every
   message on to it. */
static QNFLRESULT window_proc(QNFHWND window, uint32_t message, QNFWPARAM wParam,
                              QNFLPARAM lParam) {
    (void)window;
    (void)message;
    (void)wParam;
    (void)lParam;
    return 0;
}

static int fail(const char* what) {
    char text[256] = "";
    FtpGetErrorString(FtpGetLastError(), text, sizeof text);
    fprintf(stderr, "event_download: %s: %s\n", what, text);
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: FTP_PASSWORD=... %s HOST PORT USER REMOTE-FILE LOCAL-FILE\n",
                argv[0]);
        return 2;
    }
    const char* password = getenv("FTP_PASSWORD");
    struct download d = {NULL, 0, 0};
    if (!FtpInitialize(NULL, NULL)) return fail("initialize");
    HCLIENT client = FtpConnect(argv[1], (UINT)atoi(argv[2]), 30);
    if (client == INVALID_CLIENT) return fail("connect");
    if (FtpLogin(client, argv[3], password != NULL ? password : "", NULL) == FTP_ERROR)
        return fail("login");
    FtpSetFileType(client, FILE_TYPE_IMAGE);

    d.out = fopen(argv[5], "wb");
    if (d.out == NULL) {
        perror(argv[5]);
        return 1;
    }
    QNFHWND window = QnfWinCreateWindow(window_proc, NULL);
    if (FtpAsyncNotify(client, window, WM_SOCKET_NOTIFY) == FTP_ERROR) return fail("notify");
    FtpRegisterEvent(client, FTP_EVENT_READDATA | FTP_EVENT_CLOSEDATA, on_data, (DWORD_PTR)&d);
    if (FtpOpenFile(client, argv[4], FTP_FILE_READ) == FTP_ERROR) return fail("open");

    QNFMSG msg;
    while (QnfWinGetMessage(&msg, NULL, 0, 0) > 0) {
        QnfWinTranslateMessage(&msg);
        QnfWinDispatchMessage(&msg);
    }

    INT closed = FtpCloseFile(client);
    fclose(d.out);
    FtpAsyncNotify(client, NULL, 0);
    QnfWinDestroyWindow(window);
    FtpDisconnect(client);
    FtpUninitialize();
    if (d.error != 0) {
        FtpSetLastError(d.error);
        return fail("download");
    }
    if (closed == FTP_ERROR) return fail("close");
    printf("%lld bytes\n", d.bytes);
    return 0;
}
