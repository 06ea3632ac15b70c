// FtpPutFile: a local file copied to the server in one call.
#include "control/reset.h"
#include "data/data_state.h"
#include "data/file_stream.h"
#include "event_delivery/raise_event.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"
#include "transfers/local_file.h"
#include "transfers/transfer_state.h"
#include "transfers/verify.h"
#include "transfers/whole_file.h"

using namespace qnf;

extern "C" {

QNFAPI INT FtpPutFileA(HCLIENT hClient, LPCSTR lpszLocalFile, LPCSTR lpszRemoteFile, BOOL bAppend) {
    ClientUse use(hClient);
    FtpClient* client = BeginWholeFile(hClient, lpszLocalFile, lpszRemoteFile);
    if (client == nullptr) return FTP_ERROR;
    DWORD callerError = qnf::GetLastError();

    TransferState& transfer = *client->transferPart;  // made by BeginWholeFile
    transfer.bytesTotal = 0;
    LocalFile file;
    if (!file.OpenForReading(lpszLocalFile)) return FailFtpError(ERROR_FTP_OPENFILE);
    transfer.bytesTotal = file.Size();
    if (client->restartPending && !file.Seek(client->restartOffset))
        return FailFtpError(ERROR_FTP_OPENFILE);
    TransferVerifier verifier;
    verifier.Begin(hClient, !client->restartPending && !bAppend, transfer.bytesTotal,
                   DataView(client).bufferSize);
    if ((client = GetClientRecord(hClient)) == nullptr) return FTP_ERROR;

    HeldNotifyWindow held(hClient, client);
    int opened =
        OpenFileStream(hClient, lpszRemoteFile, bAppend ? FTP_FILE_APPEND : FTP_FILE_WRITE);
    if (opened == FTP_ERROR) return FTP_ERROR;
    if (opened >= 200) {  // answered without a data connection
        qnf::SetLastError(callerError);
        return opened;
    }
    if ((client = GetClientRecord(hClient)) == nullptr) return FTP_ERROR;

    const std::uint32_t chunkSize = DataView(client).bufferSize;
    std::unique_ptr<char[]> chunk = AllocateChunk(chunkSize);
    if (!chunk) {
        CloseFileStream(hClient);
        return FailFtpError(ERROR_FTP_MEMORY);
    }

    RaiseEvent(hClient, FTP_EVENT_PUTFILE, 0);
    ProgressPacer progress;
    DWORD failure = ERROR_FTP_NONE;
    long n;
    char* from;
    while ((n = file.Read(from = verifier.Into(chunk.get()), chunkSize)) > 0) {
        if (WriteFileStream(hClient, from, static_cast<INT>(n)) == FTP_ERROR) {
            DWORD error = qnf::GetLastError();
            failure = error != ERROR_FTP_NONE ? error : ERROR_FTP_WRITE;
            break;
        }
        verifier.Pass(from, static_cast<std::size_t>(n));
        DispatchPendingMessages();
        if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;
        progress.Chunk(hClient);
    }
    if (n < 0 && failure == ERROR_FTP_NONE) failure = ERROR_FTP_READFILE;
    if (failure == ERROR_FTP_NONE) RaiseEvent(hClient, FTP_EVENT_PROGRESS, 0);
    if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;
    chunk.reset();
    file.Close();

    // Closing flushes the last bytes and reads the final reply: a refusal
    // there fails the upload.
    qnf::SetLastError(ERROR_FTP_NONE);
    int closed = CloseFileStream(hClient);
    DWORD closeError = qnf::GetLastError();
    held.Restore();
    if (failure == ERROR_FTP_NONE && closed != FTP_ERROR && closeError == ERROR_FTP_NONE) {
        // The upload itself went through: a digest that differs fails it, but
        // the connection is in step and needs no reset.
        if (DWORD mismatch = verifier.Finish(hClient, lpszRemoteFile); mismatch != ERROR_FTP_NONE)
            return FailFtpError(mismatch);
        qnf::SetLastError(callerError);
        return 0;
    }
    if (failure == ERROR_FTP_NONE)
        failure = closeError != ERROR_FTP_NONE ? closeError : ERROR_FTP_DATACLOSED;
    // Unlike a download, a failed upload ends with a reset (drain, then
    // NOOP). The server judges an upload while bytes are still on their way,
    // so it may answer before the data connection ends and again once it
    // does; the reply CloseFileStream read need not be its last. A download's
    // final reply comes after the data, and CloseFileStream has read it or
    // rebuilt the connection: a reset there would only cost its quiet second.
    ResetControlConnection(hClient);
    return FailFtpError(failure);
}

QNFAPI INT FtpPutFileW(HCLIENT hClient, LPCWSTR lpszLocalFile, LPCWSTR lpszRemoteFile,
                       BOOL bAppend) {
    ClientUse use(hClient);
    NarrowArg local(lpszLocalFile);
    NarrowArg remote(lpszRemoteFile);
    return FtpPutFileA(hClient, local, remote, bAppend);
}

}  // extern "C"
