// Rebuilding a control connection that is lost or out of step: a new
// connection to the same server, login with the stored credentials, back to
// the same directory.
#include <cstring>

#include "control/connect_steps.h"
#include "control/features.h"
#include "control/protocol.h"
#include "control/proxy_steps.h"
#include "control/reset.h"
#include "event_delivery/event_state.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/keep_last_error.h"
#include "frame/release.h"
#include "net/channel.h"

namespace qnf {
namespace {

// What the rebuild keeps aside and puts back.
struct SavedState {
    HWND notifyWindow;
    UINT notifyMessage;
    QNFWNDPROC notifyProcedure;  // the library's, installed on that window
    HWND eventWindow;
    UINT eventMessage;
    BOOL eventsSuppressed;
    DWORD options;
    DWORD fileType;
    char directory[kPathWidth];
};

void CloseOldConnections(FtpClient& client) {
    CloseChannel(client, kDataChannel, ChannelEnding::kGoodbye);
    CloseChannel(client, kControlChannel, ChannelEnding::kGoodbye);
}

SavedState Save(const FtpClient* client) {
    bool subclassed = client->notifyWindow != nullptr && client->previousWindowProc != nullptr;
    SavedState saved{client->notifyWindow,
                     client->notifyMessage,
                     subclassed ? QnfWinGetWindowProc(client->notifyWindow) : nullptr,
                     EventsView(client).eventWindow,
                     EventsView(client).eventMessage,
                     EventsView(client).suppressed,
                     client->options,
                     client->fileType,
                     {}};
    std::memcpy(saved.directory, client->currentDirectory, sizeof saved.directory);
    saved.directory[sizeof saved.directory - 1] = '\0';
    return saved;
}

// Everything that described the old connection and its transfer.
void ClearConnectionState(FtpClient* client) {
    ClearRecordParts(client);
    if (client->notifyWindow != nullptr && client->previousWindowProc != nullptr)
        QnfWinSetWindowProc(client->notifyWindow, client->previousWindowProc);
    client->previousWindowProc = nullptr;
    client->notifyWindow = nullptr;
    client->notifyMessage = 0;
    client->canceled = client->blocking = client->replyPending = client->outOfStep = 0;
    client->frozen = client->loggedIn = 0;
    client->restartPending = 0;
    client->restartOffset = 0;
    client->currentDirectory[0] = '\0';
}

// Fails the rebuild after a command on the new connection failed.
int DisconnectKeepingError(HCLIENT hClient) {
    KeepLastError failure;
    Disconnect(hClient);
    return -1;
}

}  // namespace

int ResynchronizeClient(HCLIENT hClient, const std::function<void()>& greeted) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    CloseOldConnections(*client);
    if (ClientGone(*client)) return -1;
    SavedState saved = Save(client);
    ClearConnectionState(client);

    if (ReopenControlConnection(hClient, saved.options, greeted) != 0) return -1;
    if (!RunProxySteps(hClient)) {
        if (GetClientRecord(hClient) != nullptr) Disconnect(hClient);
        SetLastError(ERROR_FTP_PROXYRESYNC);
        return -1;
    }

    client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    // The stored fields are passed as themselves, which the login functions
    // recognise and keep.
    if (LogIn(hClient, client->userName, client->password, client->account) == FTP_ERROR)
        return DisconnectKeepingError(hClient);
    StartUtf8(hClient);
    if (saved.directory[0] != '\0' && ChangeDirectory(hClient, saved.directory) == FTP_ERROR)
        return DisconnectKeepingError(hClient);

    // The new connection starts in the server's default type (ASCII): the
    // caller's type must be sent again, or image data would be altered.
    DWORD fileType = FILE_TYPE_ASCII;
    if (saved.fileType != FILE_TYPE_ASCII &&
        SendCommand(hClient, "TYPE", saved.fileType == FILE_TYPE_EBCDIC ? "E" : "I") == 200)
        fileType = saved.fileType;

    client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    client->options = saved.options;
    if (EventState* events = client->eventPart) {  // anything to give back means it exists
        events->eventWindow = saved.eventWindow;
        events->eventMessage = saved.eventMessage;
        events->suppressed = saved.eventsSuppressed;
    }
    client->fileType = fileType;
    // The notification window is subclassed again as it was: its own
    // procedure had it while the old connection was taken down and the new
    // one made.
    if (saved.notifyProcedure != nullptr) {
        // Still connected; the error says why the window could not be set.
        if (!QnfWinIsWindow(saved.notifyWindow)) return FailFtpError(ERROR_FTP_PARAMETER);
        client->notifyWindow = saved.notifyWindow;
        client->notifyMessage = saved.notifyMessage;
        client->previousWindowProc = QnfWinGetWindowProc(saved.notifyWindow);
        QnfWinSetWindowProc(saved.notifyWindow, saved.notifyProcedure);
    }
    return 200;
}

}  // namespace qnf
