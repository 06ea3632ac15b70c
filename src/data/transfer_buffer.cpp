#include "data/transfer_buffer.h"

#include <cstring>

#include "events/events.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/socket_library.h"
#include "net/sockets.h"
#include "net/wait.h"
#include "platform/kernel.h"
#include "security/security.h"

namespace qnf {
namespace {

bool IsWriteKind(DWORD kind) {
    return kind != FTP_FILE_READ;
}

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

int ReceiveData(HCLIENT hClient) {
    SetLastError(ERROR_FTP_NONE);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    if (client->canceled) return FailCanceled(hClient);
    if (client->dataKind != FTP_FILE_READ) return FailWithError(ERROR_FTP_WRITEONLY);
    if (client->bufferedCount > 0) return static_cast<int>(client->bufferedCount);
    if (client->dataSocket == -1) return FailWithError(ERROR_FTP_DATACLOSED);
    if (client->endOfData) return FailWithError(ERROR_FTP_EOF);
    if (client->blocking) return FailWithError(ERROR_FTP_BLOCKED);

    int n;
    if (client->options & FTP_OPTION_SECURE) {
        n = SecureRecv(hClient, client->transferBuffer, static_cast<int>(client->bufferSize),
                       kDataChannel);
    } else {
        // The data socket does not block: bytes that have arrived are taken
        // at once, and only an empty socket costs a wait.
        n = net::recv(client->dataSocket, client->transferBuffer,
                      static_cast<int>(client->bufferSize), 0);
        if (n < 0 && net::WSAGetLastError() == ws::WSAEWOULDBLOCK) {
            if (!WaitForSocket(hClient, client->dataSocket, WaitDirection::kRead, kDataReadWait))
                return -1;
            client = GetClientRecord(hClient);
            if (client == nullptr) return -1;
            n = net::recv(client->dataSocket, client->transferBuffer,
                          static_cast<int>(client->bufferSize), 0);
        }
    }
    client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    if (n > 0) {
        client->bufferedCount = static_cast<std::uint32_t>(n);
        client->bufferCursor = client->transferBuffer;
        client->bytesCopied += static_cast<DWORD>(n);
        return n;
    }
    if (n == 0) client->endOfData = 1;
    if (GetLastError() != ERROR_FTP_NONE) return -1;
    return FailWithError(client->endOfData ? ERROR_FTP_EOF : ERROR_FTP_READ);
}

int SendData(HCLIENT hClient, bool wait) {
    SetLastError(ERROR_FTP_NONE);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    if (client->canceled) return FailCanceled(hClient);
    if (!IsWriteKind(client->dataKind)) return FailWithError(ERROR_FTP_READONLY);
    if (client->bufferedCount == 0) return 0;
    if (client->blocking) return FailWithError(ERROR_FTP_BLOCKED);

    bool hasDeadline = client->timeout != 0;
    std::uint32_t start = platform::TickCount();
    std::uint32_t limit = client->timeout * 1000;
    client->blocking = 1;
    std::uint32_t offset = 0;
    int sent = 0;
    bool failed = false;
    bool secure = (client->options & FTP_OPTION_SECURE) != 0;
    while (client->bufferedCount > 0) {
        if (secure) {
            // One record at a time; the secure send waits by its own rules.
            int taken = SecureSend(hClient, client->transferBuffer + offset,
                                   static_cast<int>(client->bufferedCount), kDataChannel);
            client = GetClientRecord(hClient);
            if (client == nullptr) return -1;
            if (taken < 0) {
                client->blocking = 0;
                return -1;
            }
            offset += static_cast<std::uint32_t>(taken);
            client->bufferedCount -= static_cast<std::uint32_t>(taken);
            client->bytesCopied += static_cast<DWORD>(taken);
            sent += taken;
            continue;
        }
        int n = net::send(client->dataSocket, client->transferBuffer + offset,
                          static_cast<int>(client->bufferedCount), 0);
        if (n < 0) {
            int error = net::WSAGetLastError();
            if (!wait || (error != ws::WSAEWOULDBLOCK && error != ws::WSAEINTR)) {
                failed = true;
                break;
            }
            PauseBeforeRetry(client->dataSocket);
            client = GetClientRecord(hClient);
            if (client == nullptr) return -1;
            if (client->canceled) {
                client->blocking = 0;
                return FailCanceled(hClient);
            }
            if (hasDeadline && platform::TickCount() - start > limit) {
                if (sent > 0) break;
                client->blocking = 0;
                return FailWithError(ERROR_FTP_TIMEOUT);
            }
            continue;
        }
        offset += static_cast<std::uint32_t>(n);
        client->bufferedCount -= static_cast<std::uint32_t>(n);
        client->bytesCopied += static_cast<DWORD>(n);
        sent += n;
    }
    client->blocking = 0;
    if (failed && sent == 0) {
        client->bufferCursor = client->transferBuffer + client->bufferedCount;
        return FailWithError(ERROR_FTP_WRITE);
    }
    if (client->bufferedCount > 0 && sent > 0)
        std::memmove(client->transferBuffer, client->transferBuffer + offset,
                     client->bufferedCount);
    if (client->notifyWindow != nullptr && client->bufferedCount > 0)
        QnfWinPostMessage(client->notifyWindow, client->notifyMessage,
                          static_cast<QNFWPARAM>(client->dataSocket), ws::FD_WRITE);
    client->bufferCursor = client->transferBuffer + client->bufferedCount;
    return sent;
}

}  // namespace qnf
