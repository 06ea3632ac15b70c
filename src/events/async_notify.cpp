// Asynchronous socket notification: the caller's window is subclassed, and
// the library's procedure moves the data the data socket reports ready
// before it turns each notification into an event.
#include "data/transfer_buffer.h"
#include "event_delivery/raise_event.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "platform/winsock.h"

namespace qnf {
namespace {

QNFLRESULT NotifyWindowProc(QNFHWND hwnd, std::uint32_t msg, QNFWPARAM wParam, QNFLPARAM lParam);

// Gives the current notification window its own procedure back, then
// subclasses `hWnd` (null: none from now on). Returns 1, or 0 on failure.
int SetNotifyWindow(FtpClient* client, HWND hWnd) {
    if (hWnd != nullptr &&
        (!QnfWinIsWindow(hWnd) || QnfWinGetWindowThreadId(hWnd) != client->ownerThread))
        return FailZero(ERROR_FTP_PARAMETER);
    if (client->notifyWindow != nullptr && client->previousWindowProc != nullptr) {
        QnfWinSetWindowProc(client->notifyWindow, client->previousWindowProc);
        client->previousWindowProc = nullptr;
    }
    client->notifyWindow = hWnd;
    if (hWnd != nullptr) {
        client->previousWindowProc = QnfWinGetWindowProc(hWnd);
        QnfWinSetWindowProc(hWnd, &NotifyWindowProc);
    }
    return 1;
}

// Moves the data the notification reports ready, then raises its event.
void HandleNotification(FtpClient* client, QNFWPARAM wParam, QNFLPARAM lParam) {
    HCLIENT hClient = client->handle;
    long event = ws::WSAGETSELECTEVENT(static_cast<long>(lParam));
    // Still queued when its data connection closed (FtpCloseFile lets the
    // queue run while it waits for the reply): it says nothing about now.
    bool dataEvent = event == ws::FD_READ || event == ws::FD_WRITE || event == ws::FD_CLOSE;
    if (dataEvent && static_cast<SOCKET>(wParam) != client->dataSocket) return;
    // Frozen, or the library is inside a call on this client (the
    // notification came through its message pump): later.
    if (client->frozen || client->blocking) {
        client->heldNotifications |= static_cast<DWORD>(event);
        return;
    }
    switch (event) {
        case ws::FD_READ:
            ReceiveData(hClient);
            if (!ClientGone(*client)) ReleaseHeldNotifications(client);
            RaiseEvent(hClient, FTP_EVENT_READDATA, 0);
            break;
        case ws::FD_WRITE:
            SendData(hClient, false);
            if (!ClientGone(*client)) ReleaseHeldNotifications(client);
            RaiseEvent(hClient, FTP_EVENT_WRITEDATA, 0);
            break;
        case ws::FD_CONNECT:
            if (ws::WSAGETSELECTERROR(static_cast<long>(lParam)) > ws::WSABASEERR) {
                SetLastError(ERROR_FTP_CONNECT);
                RaiseEvent(hClient, FTP_EVENT_OPENDATA, ERROR_FTP_CONNECT);
            } else {
                RaiseEvent(hClient, FTP_EVENT_OPENDATA, 0);
            }
            break;
        case ws::FD_CLOSE:
            RaiseEvent(hClient, FTP_EVENT_CLOSEDATA, 0);
            break;
        default:
            break;
    }
}

QNFLRESULT NotifyWindowProc(QNFHWND hwnd, std::uint32_t msg, QNFWPARAM wParam, QNFLPARAM lParam) {
    // A call into the library of its own: the record stays while a handler
    // releases the client, and what follows asks whether it did.
    ClientLookup client(FindClientByNotifyWindow(hwnd));
    if (client == nullptr || client->previousWindowProc == nullptr) return 0;
    QNFWNDPROC previous = client->previousWindowProc;
    if (msg == client->notifyMessage) HandleNotification(client, wParam, lParam);
    if (msg == QNF_WM_NCDESTROY && !client.Gone()) SetNotifyWindow(client, nullptr);
    return QnfWinCallWindowProc(previous, hwnd, msg, wParam, lParam);
}

}  // namespace
}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpAsyncNotify(HCLIENT hClient, HWND hWnd, UINT uMsg) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    if (hWnd != nullptr && (!QnfWinIsWindow(hWnd) || uMsg < QNF_WM_USER))
        return FailFtpError(ERROR_FTP_PARAMETER);
    if (client->inEvent || client->dataSocket != -1) return FailFtpError(ERROR_FTP_BLOCKED);
    if (!SetNotifyWindow(client, hWnd)) return FTP_ERROR;
    client->notifyMessage = uMsg;
    return 0;
}

}  // extern "C"
