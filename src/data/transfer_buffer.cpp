#include "data/transfer_buffer.h"

#include <cstring>

#include "data/data_state.h"
#include "data/keepalive.h"
#include "event_delivery/raise_event.h"
#include "frame/deadline.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/socket_library.h"
#include "net/channel.h"
#include "net/wait.h"

namespace qnf {
namespace {

// Lets one pending window message run, then waits (at most 10 ms) for the
// socket to take more bytes.
void PauseBeforeRetry(SOCKET s) {
    PumpMessages();
    PauseUntilWritable(s);
}

}  // namespace

int FailCanceled(HCLIENT hClient) {
    SetLastError(ERROR_FTP_CANCELED);
    RaiseEvent(hClient, FTP_EVENT_CANCEL, ERROR_FTP_CANCELED);
    return -1;
}

namespace {

// Into `to` when given, else into the transfer buffer.
int Receive(HCLIENT hClient, char* to, std::uint32_t size) {
    SetLastError(ERROR_FTP_NONE);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    if (client->canceled) return FailCanceled(hClient);
    DataState* data = DataOf(client);  // kept by the call's use across the waits
    if (data == nullptr) return -1;
    if (data->dataKind != FTP_FILE_READ) return FailFtpError(ERROR_FTP_WRITEONLY);
    if (data->bufferedCount > 0) return static_cast<int>(data->bufferedCount);
    if (client->dataSocket == -1) return FailFtpError(ERROR_FTP_DATACLOSED);
    if (data->endOfData) return FailFtpError(ERROR_FTP_EOF);
    if (client->blocking) return FailFtpError(ERROR_FTP_BLOCKED);
    KeepControlAlive(hClient);
    if ((client = GetClientRecord(hClient)) == nullptr) return -1;

    // Looked up at each read: a handler may have replaced the buffer.
    auto into = [&] { return to != nullptr ? to : data->transferBuffer; };
    int room = static_cast<int>(to != nullptr ? size : data->bufferSize);
    // The data channel does not block: bytes that have arrived are taken at
    // once, and only an empty connection costs a wait.
    int n = ChannelReceive(*client, kDataChannel, into(), room);
    if (n == kChannelWouldBlock) {
        // Reads driven by read notifications do not wait: the next one
        // comes when bytes arrive.
        if (client->notifyWindow != nullptr) return FailFtpError(ERROR_FTP_RETRY);
        WaitResult waited = WaitForDataKeepingAlive(hClient, WaitDirection::kRead);
        if (waited == WaitResult::kCanceled)
            RaiseEvent(hClient, FTP_EVENT_CANCEL, ERROR_FTP_CANCELED);
        if (waited != WaitResult::kReady) return -1;
        n = ChannelReceive(*client, kDataChannel, into(), room);
        if (n == kChannelWouldBlock) n = FailFtpError(ERROR_FTP_READ);
    }
    // The receive's own waits end with the error when the client went.
    if (n > 0) {
        if (to == nullptr) {
            data->bufferedCount = static_cast<std::uint32_t>(n);
            data->bufferCursor = data->transferBuffer;
        }
        data->bytesCopied += static_cast<std::uint64_t>(n);
        return n;
    }
    if (n == 0) data->endOfData = 1;
    if (GetLastError() != ERROR_FTP_NONE) return -1;
    return FailFtpError(data->endOfData ? ERROR_FTP_EOF : ERROR_FTP_READ);
}

}  // namespace

int ReceiveData(HCLIENT hClient) {
    return Receive(hClient, nullptr, 0);
}

int ReceiveDataInto(HCLIENT hClient, char* to, std::uint32_t size) {
    return Receive(hClient, to, size);
}

namespace {

// Sends `count` bytes: from `from`, or from the start of the transfer buffer
// when it is null (looked up again after every pause: a handler may have
// replaced it). The count sent; -1 with the error set when the sending
// failed with nothing sent, or was canceled. *sentOut: the bytes that went
// out either way.
int SendFrom(HCLIENT hClient, const char* from, std::uint32_t count, bool wait,
             std::uint32_t* sentOut) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    DataState* data = client->dataPart;  // a sender was allowed only with it (MaySend)
    // With a time-out of 0 the retries go on without limit, as the data
    // connection's waits do.
    const Deadline deadline = Deadline::FromTimeout(client->timeout, ZeroMeans::kNoLimit);
    client->blocking = 1;
    std::uint32_t& offset = *sentOut;
    offset = 0;
    bool failed = false;
    while (offset < count) {
        const char* bytes = from != nullptr ? from : data->transferBuffer;
        int n =
            ChannelSend(*client, kDataChannel, bytes + offset, static_cast<int>(count - offset));
        // A layer that waited inside let handlers run.
        if (ClientGone(*client)) return -1;
        if (n == kChannelWouldBlock && wait) {
            PauseBeforeRetry(client->dataSocket);
            KeepControlAlive(hClient);
            // The pause let a window message run, whose handler may have
            // released the client.
            if (ClientGone(*client)) return -1;
            if (client->canceled) {
                client->blocking = 0;
                return FailCanceled(hClient);
            }
            if (deadline.Expired()) {
                if (offset > 0) break;
                client->blocking = 0;
                return FailFtpError(ERROR_FTP_TIMEOUT);
            }
            continue;
        }
        if (n < 0) {
            failed = true;
            // Bytes sent after a failed send may never arrive, whatever
            // later sends do: the close reports the upload cut.
            if (n != kChannelWouldBlock && data->sendFailure == ERROR_FTP_NONE)
                data->sendFailure =
                    GetLastError() != ERROR_FTP_NONE ? GetLastError() : ERROR_FTP_WRITE;
            break;
        }
        offset += static_cast<std::uint32_t>(n);
        data->bytesCopied += static_cast<std::uint64_t>(n);
    }
    client->blocking = 0;
    if (failed && offset == 0) {
        // A channel that failed says why; a socket that would not take a
        // byte in non-waiting mode is a write failure.
        if (GetLastError() == ERROR_FTP_NONE) SetLastError(ERROR_FTP_WRITE);
        return -1;
    }
    // What went out counts; the failure shows on the next call.
    if (failed) SetLastError(ERROR_FTP_NONE);
    return static_cast<int>(offset);
}

// The client, when it may send now; null with the error set otherwise.
FtpClient* MaySend(HCLIENT hClient) {
    SetLastError(ERROR_FTP_NONE);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return nullptr;
    if (client->canceled) {
        FailCanceled(hClient);
        return nullptr;
    }
    if (DataOf(client) == nullptr) return nullptr;
    if (!IsWriteKind(client->dataPart->dataKind)) {
        SetLastError(ERROR_FTP_READONLY);
        return nullptr;
    }
    return client;
}

}  // namespace

int SendData(HCLIENT hClient, bool wait) {
    FtpClient* client = MaySend(hClient);
    if (client == nullptr) return -1;
    DataState* data = client->dataPart;
    if (data->bufferedCount == 0) return 0;
    if (client->blocking) return FailFtpError(ERROR_FTP_BLOCKED);

    std::uint32_t went = 0;
    int sent = SendFrom(hClient, nullptr, data->bufferedCount, wait, &went);
    if (ClientGone(*client)) return -1;
    data->bufferedCount -= went;
    if (data->bufferedCount > 0 && went > 0)
        std::memmove(data->transferBuffer, data->transferBuffer + went, data->bufferedCount);
    if (sent >= 0 && client->notifyWindow != nullptr && data->bufferedCount > 0)
        QnfWinPostMessage(client->notifyWindow, client->notifyMessage,
                          static_cast<QNFWPARAM>(client->dataSocket), ws::FD_WRITE);
    data->bufferCursor = data->transferBuffer + data->bufferedCount;
    return sent;
}

int SendDataFrom(HCLIENT hClient, const char* from, std::uint32_t count, std::uint32_t* went) {
    *went = 0;
    FtpClient* client = MaySend(hClient);
    if (client == nullptr) return -1;
    if (client->blocking) return FailFtpError(ERROR_FTP_BLOCKED);
    return SendFrom(hClient, from, count, true, went);
}

}  // namespace qnf
