#include "transfers/whole_file.h"

#include <new>

#include "event_delivery/raise_event.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/keep_last_error.h"
#include "frame/socket_library.h"
#include "frame/wide.h"
#include "platform/kernel.h"
#include "transfers/transfer_state.h"

namespace qnf {

FtpClient* BeginWholeFile(HCLIENT hClient, const char* localFile, const char* remoteFile) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return nullptr;
    if (localFile == nullptr || localFile[0] == '\0' || remoteFile == nullptr) {
        SetLastError(ERROR_FTP_PARAMETER);
        return nullptr;
    }
    if (client->dataSocket != -1) {
        SetLastError(ERROR_FTP_DATAOPEN);
        return nullptr;
    }
    TransferState* transfer = TransferOf(client);
    if (transfer == nullptr) return nullptr;
    transfer->whole.active = false;
    CopyText(transfer->localFileName, sizeof transfer->localFileName, localFile);
    CopyText(transfer->remoteFileName, sizeof transfer->remoteFileName, remoteFile);
    return client;
}

HeldNotifyWindow::HeldNotifyWindow(HCLIENT hClient, FtpClient* client)
    : hClient_(hClient), window_(client->notifyWindow) {
    client->notifyWindow = nullptr;
}

void HeldNotifyWindow::Restore() {
    if (!held_) return;
    held_ = false;
    KeepLastError error;
    if (FtpClient* client = GetClientRecord(hClient_)) client->notifyWindow = window_;
}

std::unique_ptr<char[]> AllocateChunk(std::uint32_t size) {
    return std::unique_ptr<char[]>(new (std::nothrow) char[size]());
}

void DispatchPendingMessages() {
    while (PumpMessages()) {
    }
}

void ProgressPacer::Chunk(HCLIENT hClient) {
    std::uint32_t now = platform::TickCount();
    // With the last event at tick 5000, a chunk at 6000 stays silent and one at 6001 raises the
    // next. The unsigned difference stays right when the counter wraps.
    if (raised_ && now - last_ <= 1000) return;
    raised_ = true;
    last_ = now;
    RaiseEvent(hClient, FTP_EVENT_PROGRESS, 0);
}

}  // namespace qnf
