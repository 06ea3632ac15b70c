// FtpGetFile: a remote file copied into a local file in one call.
#include <cstdint>

#include "data/data_state.h"
#include "data/file_stream.h"
#include "event_delivery/raise_event.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"
#include "listing/file_query.h"
#include "transfers/local_file.h"
#include "transfers/transfer_state.h"
#include "transfers/verify.h"
#include "transfers/whole_file.h"

namespace qnf {
namespace {

// Opens the local file the way the call asks for, or fails with its error.
DWORD OpenTarget(LocalFile& file, const FtpClient* client, const char* name, BOOL append) {
    if (append) return file.OpenForAppend(name) ? ERROR_FTP_NONE : ERROR_FTP_OPENFILE;
    if (client->restartPending)
        return file.OpenAtOffset(name, client->restartOffset) ? ERROR_FTP_NONE : ERROR_FTP_OPENFILE;
    return file.Create(name) ? ERROR_FTP_NONE : ERROR_FTP_CREATEFILE;
}

// Closes the stream after a failure before the copy began.
int Abandon(HCLIENT hClient, HeldNotifyWindow& held, DWORD error) {
    CloseFileStream(hClient);
    held.Restore();
    return FailFtpError(error);
}

}  // namespace

int GetWholeFile(HCLIENT hClient, const char* lpszLocalFile, const char* lpszRemoteFile,
                 BOOL bAppend, const std::uint64_t* listedLength) {
    FtpClient* client = BeginWholeFile(hClient, lpszLocalFile, lpszRemoteFile);
    if (client == nullptr) return FTP_ERROR;
    DWORD callerError = GetLastError();

    std::uint64_t length = listedLength != nullptr ? *listedLength : 0;
    bool known =
        listedLength != nullptr || QueryFileLength(hClient, lpszRemoteFile, &length) != FTP_ERROR;
    if ((client = GetClientRecord(hClient)) == nullptr) return FTP_ERROR;
    TransferState& transfer = *client->transferPart;  // made by BeginWholeFile
    transfer.bytesTotal = known ? length : 0;
    // Only an image copy of the whole file must match what SIZE announced: text
    // type changes line ends, a restart or append copies part, and a size from
    // a listing line may be rounded (blocks).
    const bool wholeImage =
        client->fileType == FILE_TYPE_IMAGE && !client->restartPending && !bAppend;
    const bool sizeBinds =
        known && listedLength == nullptr && !(client->options & FTP_OPTION_NOSIZE) && wholeImage;
    TransferVerifier verifier;
    const bool whole = !client->restartPending && !bAppend;
    verifier.Begin(hClient, whole, known ? length : 0, DataView(client).bufferSize,
                   whole && known ? lpszRemoteFile : nullptr);
    if ((client = GetClientRecord(hClient)) == nullptr) return FTP_ERROR;

    HeldNotifyWindow held(hClient, client);
    int opened = OpenFileStream(hClient, lpszRemoteFile, FTP_FILE_READ);
    if (opened == FTP_ERROR) return FTP_ERROR;
    if (opened >= 200) {  // answered without a data connection
        SetLastError(callerError);
        return opened;
    }
    if ((client = GetClientRecord(hClient)) == nullptr) return FTP_ERROR;

    const std::uint32_t chunkSize = DataView(client).bufferSize;
    std::unique_ptr<char[]> chunk = AllocateChunk(chunkSize);
    if (!chunk) return Abandon(hClient, held, ERROR_FTP_MEMORY);
    LocalFile file;
    if (DWORD error = OpenTarget(file, client, lpszLocalFile, bAppend); error != ERROR_FTP_NONE)
        return Abandon(hClient, held, error);

    RaiseEvent(hClient, FTP_EVENT_GETFILE, 0);
    ProgressPacer progress;
    DWORD failure = ERROR_FTP_NONE;
    std::uint64_t received = 0;
    int n;
    char* into;
    while ((n = ReadFileStream(hClient, into = verifier.Into(chunk.get()),
                               static_cast<INT>(chunkSize))) > 0) {
        if (!file.WriteAll(into, static_cast<std::size_t>(n))) {
            failure = ERROR_FTP_WRITEFILE;
            break;
        }
        verifier.Pass(into, static_cast<std::size_t>(n));
        received += static_cast<std::uint64_t>(n);
        DispatchPendingMessages();
        if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;
        progress.Chunk(hClient);
    }
    if (n < 0) {
        DWORD error = GetLastError();
        if (error != ERROR_FTP_EOF) failure = error != ERROR_FTP_NONE ? error : ERROR_FTP_READ;
    }
    if (failure == ERROR_FTP_NONE && sizeBinds && received < length) failure = ERROR_FTP_DATACLOSED;

    if ((client = GetClientRecord(hClient)) == nullptr) return FTP_ERROR;
    if (transfer.bytesTotal == 0) transfer.bytesTotal = DataView(client).bytesCopied;
    if (!file.Close() && failure == ERROR_FTP_NONE) failure = ERROR_FTP_WRITEFILE;
    chunk.reset();
    if (failure == ERROR_FTP_NONE) RaiseEvent(hClient, FTP_EVENT_PROGRESS, 0);

    // A final reply that reports the transfer failed (426, 451 ...) means the
    // local copy is incomplete, even though the data ended normally.
    SetLastError(ERROR_FTP_NONE);
    int closed = CloseFileStream(hClient);
    DWORD closeError = GetLastError();
    if (failure == ERROR_FTP_NONE && (closed == FTP_ERROR || closeError != ERROR_FTP_NONE))
        failure = closeError != ERROR_FTP_NONE ? closeError : ERROR_FTP_DATACLOSED;
    held.Restore();

    // Another length than the listing's: the file changed since it was
    // listed, or the data connection broke. SIZE tells which; without SIZE
    // the final reply has the last word, as it has for FtpGetFile.
    if (failure == ERROR_FTP_NONE && listedLength != nullptr && wholeImage &&
        received != *listedLength && (client = GetClientRecord(hClient)) != nullptr &&
        !(client->options & FTP_OPTION_NOSIZE)) {
        std::uint64_t now = 0;
        if (QueryFileLength(hClient, lpszRemoteFile, &now) != FTP_ERROR && now != received)
            failure = ERROR_FTP_FILECHANGED;
        if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;
    }
    if (failure == ERROR_FTP_NONE)
        failure = verifier.Finish(hClient, lpszRemoteFile, lpszLocalFile);
    // No reset after a failure, unlike an upload: see FtpPutFileA.
    if (failure != ERROR_FTP_NONE) return FailFtpError(failure);
    SetLastError(callerError);
    return 0;
}

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpGetFileA(HCLIENT hClient, LPCSTR lpszLocalFile, LPCSTR lpszRemoteFile, BOOL bAppend) {
    ClientUse use(hClient);
    return GetWholeFile(hClient, lpszLocalFile, lpszRemoteFile, bAppend, nullptr);
}

QNFAPI INT FtpGetFileW(HCLIENT hClient, LPCWSTR lpszLocalFile, LPCWSTR lpszRemoteFile,
                       BOOL bAppend) {
    ClientUse use(hClient);
    NarrowArg local(lpszLocalFile);
    NarrowArg remote(lpszRemoteFile);
    return FtpGetFileA(hClient, local, remote, bAppend);
}

}  // extern "C"
