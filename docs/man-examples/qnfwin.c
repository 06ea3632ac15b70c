/* A window of the calling thread, a message posted to it and a message
   loop that ends with QNF_WM_QUIT. */
#include <qnfwin.h>
#include <stdio.h>

#define WM_HELLO (QNF_WM_USER + 1)

static QNFLRESULT procedure(QNFHWND window, uint32_t message,
                            QNFWPARAM wParam, QNFLPARAM lParam) {
    (void)window;
    (void)lParam;
    if (message == WM_HELLO) {
        printf("hello number %lu\n", (unsigned long)wParam);
        if (wParam == 3) QnfWinPostQuitMessage(0);
    }
    return 0;
}

int main(void) {
    QNFMSG msg;
    QNFHWND window = QnfWinCreateWindow(procedure, NULL);
    if (window == NULL) return 1;
    QnfWinPostMessage(window, WM_HELLO, 1, 0);
    QnfWinPostMessage(window, WM_HELLO, 2, 0);
    QnfWinSendMessage(window, WM_HELLO, 0, 0); /* handled at once */
    QnfWinPostMessage(window, WM_HELLO, 3, 0);
    while (QnfWinGetMessage(&msg, NULL, 0, 0) > 0) {
        QnfWinTranslateMessage(&msg);
        QnfWinDispatchMessage(&msg);
    }
    QnfWinDestroyWindow(window);
    return 0;
}
