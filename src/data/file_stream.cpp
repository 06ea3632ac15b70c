// Remote files as streams: FtpOpenFile, FtpRead, FtpWrite, FtpEndOfFile,
// FtpRestart and FtpCloseFile.
#include <cstring>

#include "control/protocol.h"
#include "control/reset.h"
#include "data/data_connection.h"
#include "data/data_state.h"
#include "data/ebcdic.h"
#include "data/file_stream.h"
#include "data/keepalive.h"
#include "data/transfer_buffer.h"
#include "event_delivery/raise_event.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/keep_last_error.h"
#include "frame/wide.h"
#include "net/channel.h"
#include "net/sockets.h"
#include "platform/kernel.h"
#include "platform/message_queue.h"

namespace qnf {
namespace {

const char* const kTransferCommands[] = {"RETR", "STOR", "APPE", "STOU"};

// Moves up to `room` bytes from the buffer to `out` in the current mode;
// returns the bytes delivered and sets *lineEnded when a line ended.
std::uint32_t Deliver(DataState& data, DWORD mode, unsigned char* out, std::uint32_t room,
                      bool* lineEnded) {
    auto* in = reinterpret_cast<unsigned char*>(data.bufferCursor);
    std::uint32_t available = data.bufferedCount;
    std::uint32_t taken = 0, delivered = 0;
    if (mode == FILE_TYPE_IMAGE) {
        taken = delivered = available < room ? available : room;
        std::memcpy(out, in, taken);
    } else if (mode == FILE_TYPE_ASCII) {
        std::uint32_t span = available < room ? available : room;
        const void* lf = std::memchr(in, '\n', span);
        if (lf != nullptr) {
            span = static_cast<std::uint32_t>(static_cast<const unsigned char*>(lf) - in) + 1;
            *lineEnded = true;
        }
        std::memcpy(out, in, span);
        taken = delivered = span;
    } else {
        while (taken < available && delivered < room && !*lineEnded) {
            unsigned char byte = in[taken];
            if (byte == kEbcdicLineEnd) {
                if (room - delivered < 2) break;  // keep it for a call with more room
                out[delivered++] = '\r';
                out[delivered++] = '\n';
                *lineEnded = true;
            } else {
                out[delivered++] = kEbcdicToAscii[byte];
            }
            ++taken;
        }
    }
    data.bufferCursor += taken;
    data.bufferedCount -= taken;
    return delivered;
}

// Stores caller bytes into the buffer (translated for EBCDIC) up to its end;
// returns the caller bytes consumed.
std::uint32_t Store(DataState& data, DWORD fileType, const unsigned char* in, std::uint32_t count) {
    auto* out = reinterpret_cast<unsigned char*>(data.bufferCursor);
    std::uint32_t room = data.bufferSize - data.bufferedCount;
    std::uint32_t consumed = 0, stored = 0;
    if (fileType != FILE_TYPE_EBCDIC) {
        consumed = stored = count < room ? count : room;
        std::memcpy(out, in, stored);
    } else {
        while (consumed < count && stored < room) {
            unsigned char byte = in[consumed++];
            if (byte == '\r') continue;
            out[stored++] = byte == '\n' ? kEbcdicLineEnd : kAsciiToEbcdic[byte];
        }
    }
    data.bufferCursor += stored;
    data.bufferedCount += stored;
    return consumed;
}

// Whether a send without waiting failed only because the socket was full.
bool SocketWasFull(bool waited) {
    return !waited && GetLastError() == ERROR_FTP_WRITE &&
           net::WSAGetLastError() == ws::WSAEWOULDBLOCK;
}

// Fails a write after sending began: what went out is counted already, and
// what did not, of this call or buffered by an earlier one, is dropped. It is
// never sent later (nor by the close), so that a caller who starts again at
// the count sends each byte once.
int FailWrite(DataState& data) {
    data.bufferedCount = 0;
    data.bufferCursor = data.transferBuffer;
    return FTP_ERROR;
}

// After a read in asynchronous mode: tell the window when more is buffered,
// unless a read notification for the stream is queued already (the socket
// layer's or ours). A handler that reads until ERROR_FTP_RETRY would
// otherwise leave one queued for each of its reads.
void NotifyIfMoreToRead(HCLIENT hClient) {
    ClientLookup client(hClient);
    if (!client || client->notifyWindow == nullptr) return;
    KeepLastError readError;
    if (ReceiveData(hClient) > 0 && client.Refresh()) {
        const auto socket = static_cast<QNFWPARAM>(client->dataSocket);
        platform::PostUnlessQueued(client->notifyWindow, client->notifyMessage, socket,
                                   ws::FD_READ);
    }
}

// Sends what the writes left buffered. The error that leaves the upload
// short, if any: a send that fails now, or one that cut the stream before.
DWORD FlushUpload(HCLIENT hClient, const DataState& data) {
    while (data.bufferedCount > 0) {
        if (SendData(hClient, true) < 0) {
            DWORD error = GetLastError();
            return error != ERROR_FTP_NONE ? error : ERROR_FTP_WRITE;
        }
        if (GetClientRecord(hClient) == nullptr) return ERROR_FTP_HANDLE;
    }
    return data.sendFailure;
}

// After a listing, the file type the caller had set is sent again.
int RestoreFileType(HCLIENT hClient, int result) {
    DWORD error = GetLastError();
    ClientLookup client(hClient);
    if (!client) {
        SetLastError(error);  // a failed rebuild released it: keep the rebuild's reason
        return -1;
    }
    DataState* data = client->dataPart;  // a listing had one
    if (data == nullptr || !data->listing) return result;
    data->listing = 0;
    const char* type = client->fileType == FILE_TYPE_ASCII    ? "A"
                       : client->fileType == FILE_TYPE_EBCDIC ? "E"
                                                              : "I";
    int code = SendCommand(hClient, "TYPE", type);
    if (code == FTP_ERROR) return -1;
    if (code != 200) return FailFtpError(ERROR_FTP_FILETYPE);
    if (result == FTP_ERROR) SetLastError(error);
    return result;
}

}  // namespace

int OpenFileStream(HCLIENT hClient, const char* lpszFileName, UINT fuMode) {
    if (lpszFileName == nullptr || lpszFileName[0] == '\0' || fuMode > FTP_FILE_UNIQUE)
        return FailFtpError(ERROR_FTP_PARAMETER);
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    if (client->dataSocket != -1) return FailFtpError(ERROR_FTP_DATAOPEN);
    if (client->blocking) return FailFtpError(ERROR_FTP_BLOCKED);

    if (client->dataPart != nullptr) {
        client->dataPart->bytesCopied = 0;
        client->dataPart->sendFailure = ERROR_FTP_NONE;
    }
    return StartTransfer(hClient, fuMode, kTransferCommands[fuMode], lpszFileName);
}

int ReadFileStream(HCLIENT hClient, void* lpData, int cbData) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    if (cbData < 1) return FailFtpError(ERROR_FTP_PARAMETER);
    if (client->canceled) return FailCanceled(hClient);
    if (client->dataSocket == -1) return FailFtpError(ERROR_FTP_DATACLOSED);
    DataState* data = DataOf(client);  // kept by the call's use across the reads
    if (data == nullptr) return FTP_ERROR;
    if (DWORD held = data->heldReadError; held != ERROR_FTP_NONE) {
        data->heldReadError = ERROR_FTP_NONE;
        return FailFtpError(held);
    }
    if (data->endOfData) return FailFtpError(ERROR_FTP_EOF);
    if (data->dataKind != FTP_FILE_READ) return FailFtpError(ERROR_FTP_WRITEONLY);
    if (client->blocking) return FailFtpError(ERROR_FTP_BLOCKED);

    DWORD mode = data->listing ? FILE_TYPE_ASCII : client->fileType;
    if (mode != FILE_TYPE_IMAGE && mode != FILE_TYPE_EBCDIC) mode = FILE_TYPE_ASCII;
    auto room = static_cast<std::uint32_t>(cbData);
    std::uint32_t delivered = 0;

    if (lpData == nullptr) {
        ReceiveData(hClient);
        if (!client.Refresh()) return FTP_ERROR;
        std::uint32_t skipped = data->bufferedCount < room ? data->bufferedCount : room;
        data->bufferCursor += skipped;
        data->bufferedCount -= skipped;
        delivered = skipped;
    } else {
        auto* out = static_cast<unsigned char*>(lpData);
        bool lineEnded = false;
        while (delivered < room && !lineEnded) {
            if (data->bufferedCount == 0) {
                // Image bytes need no conversion: they go straight into the
                // caller's buffer, not through ours.
                bool direct = mode == FILE_TYPE_IMAGE;
                int n = direct ? ReceiveDataInto(hClient, reinterpret_cast<char*>(out + delivered),
                                                 room - delivered)
                               : ReceiveData(hClient);
                if (n < 0) {
                    if (delivered == 0) return FTP_ERROR;
                    // The bytes go out now; the failure (a reset, say) with the
                    // next call, or a cut stream would read as a clean end.
                    DWORD error = GetLastError();
                    if (!client.Refresh()) return FTP_ERROR;
                    if (!data->endOfData) data->heldReadError = error;
                    break;
                }
                if (!client.Refresh()) return FTP_ERROR;
                if (direct) {
                    delivered += static_cast<std::uint32_t>(n);
                    continue;
                }
            }
            std::uint32_t n = Deliver(*data, mode, out + delivered, room - delivered, &lineEnded);
            if (n == 0 && !lineEnded) break;  // an EBCDIC line end needs more room
            delivered += n;
        }
    }
    NotifyIfMoreToRead(hClient);
    ReleaseHeldNotifications(GetClientRecord(hClient));
    return static_cast<INT>(delivered);
}

int WriteFileStream(HCLIENT hClient, const void* lpData, int cbData) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    if (lpData == nullptr || cbData < 1) return FailFtpError(ERROR_FTP_PARAMETER);
    if (client->canceled) return FailCanceled(hClient);
    if (client->dataSocket == -1) return FailFtpError(ERROR_FTP_DATACLOSED);
    DataState* data = DataOf(client);  // kept by the call's use across the sends
    if (data == nullptr) return FTP_ERROR;
    if (!IsWriteKind(data->dataKind)) return FailFtpError(ERROR_FTP_READONLY);
    if (client->blocking) return FailFtpError(ERROR_FTP_BLOCKED);

    bool wait = client->notifyWindow == nullptr;
    const auto* in = static_cast<const unsigned char*>(lpData);
    auto count = static_cast<std::uint32_t>(cbData);
    if (wait && data->bufferedCount == 0 && client->fileType != FILE_TYPE_EBCDIC &&
        count <= data->bufferSize) {
        // Nothing to convert and room for it all: sent straight from the
        // caller's bytes. When part went out before a time-out, the rest is
        // buffered for the next flush, as it would have been from the buffer.
        std::uint32_t went = 0;
        int sent = SendDataFrom(hClient, reinterpret_cast<const char*>(in), count, &went);
        if (!client.Refresh()) return FTP_ERROR;
        if (sent < 0) return FailWrite(*data);
        if (went < count) Store(*data, client->fileType, in + went, count - went);
        return cbData;
    }
    std::uint32_t consumed = 0;
    while (consumed < count) {
        while (data->bufferedCount == data->bufferSize) {
            if (SendData(hClient, wait) < 0) {
                // A full socket in asynchronous mode: the caller learns how
                // much was taken and writes the rest on the next write event.
                if (!SocketWasFull(wait)) return FailWrite(*data);
                if (consumed > 0) return static_cast<INT>(consumed);
                return FailFtpError(ERROR_FTP_RETRY);
            }
            if (!client.Refresh()) return FTP_ERROR;
        }
        consumed += Store(*data, client->fileType, in + consumed, count - consumed);
    }
    // Taken into the buffer is enough here: it goes out on the write events.
    if (SendData(hClient, wait) < 0 && !SocketWasFull(wait)) return FailWrite(*data);
    ReleaseHeldNotifications(GetClientRecord(hClient));
    return cbData;
}

int FileStreamAtEnd(HCLIENT hClient) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    const DataState& data = DataView(client);
    return data.endOfData && data.bufferedCount == 0 ? 1 : 0;
}

int CloseFileStream(HCLIENT hClient) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    if (client->dataSocket == -1) return FailFtpError(ERROR_FTP_DATACLOSED);
    DataState* data = DataOf(client);
    if (data == nullptr) return FTP_ERROR;
    // A cut upload fails the close whatever the server's final reply, but
    // that reply is still read: the next command must not take it for its own.
    DWORD uploadError = ERROR_FTP_NONE;
    if (!client->canceled && IsWriteKind(data->dataKind)) {
        uploadError = FlushUpload(hClient, *data);
        if (!client.Refresh()) return FTP_ERROR;
    }
    // An upload ends with a goodbye both ways, so that the server knows every
    // byte arrived; anything else just ends.
    bool upload = !client->canceled && IsWriteKind(data->dataKind);
    if (!upload) uploadError = ERROR_FTP_NONE;  // canceled while flushing: the reset's result
    // A stream that ended broken (a TLS record cut short) fails the close,
    // once the server's reply to it is read.
    bool whole = true;
    DWORD brokenError = ERROR_FTP_NONE;
    {
        KeepLastError transferError;
        whole = CloseChannel(*client, kDataChannel,
                             upload ? ChannelEnding::kAwaitGoodbye : ChannelEnding::kQuiet) != 0;
        brokenError = GetLastError();
    }
    if (client.Gone()) return FTP_ERROR;
    client->blocking = 0;
    data->endOfData = 0;
    data->heldReadError = ERROR_FTP_NONE;
    data->sendFailure = ERROR_FTP_NONE;
    client->restartPending = 0;
    data->bufferedCount = 0;
    client->restartOffset = 0;
    data->transferEndTime = platform::TickCount();

    int result;
    if (client->canceled) {
        client->canceled = 0;
        ForgetKeepAlive(hClient);  // the reset reads whatever is still to come
        result = ResetControlConnection(hClient);
        if (result == FTP_ERROR) return FTP_ERROR;
        RaiseEvent(hClient, FTP_EVENT_CANCEL, ERROR_FTP_CANCELED);
    } else {
        client->replyPending = 1;
        result = ReadFinalReply(hClient);
        if (result == FTP_ERROR) {
            // The connection is rebuilt so that the handle goes on working, but
            // the transfer failed (426, 451, no final reply at all): a cut
            // listing or file must not read as complete.
            KeepLastError replyError;
            if (ResynchronizeClient(hClient) == FTP_ERROR) {
                replyError.Drop();
                return FTP_ERROR;
            }
        }
    }
    result = RestoreFileType(hClient, result);
    if (result == FTP_ERROR) return result;
    if (!whole) return FailFtpError(brokenError);
    if (uploadError != ERROR_FTP_NONE) return FailFtpError(uploadError);
    return result;
}

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpOpenFileA(HCLIENT hClient, LPCSTR lpszFileName, UINT fuMode) {
    ClientUse use(hClient);
    return OpenFileStream(hClient, lpszFileName, fuMode);
}

QNFAPI INT FtpRead(HCLIENT hClient, LPVOID lpData, INT cbData) {
    ClientUse use(hClient);
    return ReadFileStream(hClient, lpData, cbData);
}

QNFAPI INT FtpWrite(HCLIENT hClient, LPCVOID lpData, INT cbData) {
    ClientUse use(hClient);
    return WriteFileStream(hClient, lpData, cbData);
}

QNFAPI INT FtpEndOfFile(HCLIENT hClient) {
    ClientUse use(hClient);
    return FileStreamAtEnd(hClient);
}

QNFAPI INT FtpCloseFile(HCLIENT hClient) {
    ClientUse use(hClient);
    return CloseFileStream(hClient);
}

QNFAPI INT FtpOpenFileW(HCLIENT hClient, LPCWSTR lpszFileName, UINT fuMode) {
    ClientUse use(hClient);
    NarrowArg name(lpszFileName);
    return OpenFileStream(hClient, name, fuMode);
}

QNFAPI INT FtpRestartEx(HCLIENT hClient, uint64_t qwOffset) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    if (client->dataSocket != -1) return FailFtpError(ERROR_FTP_DATAOPEN);
    client->restartPending = 1;
    client->restartOffset = qwOffset;
    return 0;
}

QNFAPI INT FtpRestart(HCLIENT hClient, DWORD dwOffset) {
    ClientUse use(hClient);
    return FtpRestartEx(hClient, dwOffset);
}

}  // extern "C"
