#include "transfers/pooled_files.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "data/data_state.h"
#include "event_delivery/raise_event.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"
#include "platform/kernel.h"
#include "transfers/pool_use.h"
#include "transfers/session_pool.h"
#include "transfers/transfer_state.h"
#include "transfers/verify.h"
#include "transfers/whole_file.h"

namespace qnf {
namespace {

constexpr int kWaitSliceMs = 50;

// A file an extra session copied, for the events the client raises of it.
struct CopiedNote {
    const FileCopy* file;
    std::uint64_t bytes;
    std::uint32_t seconds;  // how long it took
};

struct Batch {
    const std::vector<FileCopy>* files;
    bool upload;
    DWORD verify = FTP_HASH_NONE;  // the client's verification
    std::mutex mutex;
    std::size_t next = 0;
    DWORD failure = ERROR_FTP_NONE;
    std::vector<CopiedNote> copied;  // by the extra sessions, not yet raised
    std::vector<DWORD> outcomes;     // FTP_VERIFY_* of each file

    // The next file to copy, or null once all are handed out or one failed.
    const FileCopy* Take() {
        std::lock_guard<std::mutex> guard(mutex);
        if (failure != ERROR_FTP_NONE || next >= files->size()) return nullptr;
        return &(*files)[next++];
    }
    void Verified(const FileCopy* file, HCLIENT copier) {
        if (verify == FTP_HASH_NONE) return;
        FtpClient* client = GetClientRecord(copier);
        if (client == nullptr) return;
        std::lock_guard<std::mutex> guard(mutex);
        outcomes[static_cast<std::size_t>(file - files->data())] = TransferView(client).lastVerify;
    }
    void Fail(DWORD error) {
        std::lock_guard<std::mutex> guard(mutex);
        if (failure == ERROR_FTP_NONE) failure = error != ERROR_FTP_NONE ? error : ERROR_FTP_READ;
    }
    DWORD Failure() {
        std::lock_guard<std::mutex> guard(mutex);
        return failure;
    }
    void NoteCopied(const CopiedNote& note) {
        std::lock_guard<std::mutex> guard(mutex);
        copied.push_back(note);
    }
    std::vector<CopiedNote> TakeCopied() {
        std::lock_guard<std::mutex> guard(mutex);
        return std::exchange(copied, {});
    }
};

// One file on one session; a positive reply (no data connection needed)
// counts as copied, as in the one-session loop. A download takes its length
// from the listing: one round trip less a file.
bool CopyOne(HCLIENT session, const FileCopy& file, bool upload) {
    int result = upload ? FtpPutFileA(session, file.local.c_str(), file.remote.c_str(), 0)
                        : GetWholeFile(session, file.local.c_str(), file.remote.c_str(), 0,
                                       file.listed ? &file.length : nullptr);
    return result != FTP_ERROR;
}

void CopyOnSession(HCLIENT session, Batch& batch) {
    // The session verifies as its client does, asking the digests itself.
    if (FtpClient* client = GetClientRecord(session))
        if (TransferState* transfer = TransferOf(client)) {
            transfer->verifyAlgorithm = batch.verify;
            transfer->extraSession = true;
        }
    while (const FileCopy* file = batch.Take()) {
        bool done = CopyOne(session, *file, batch.upload);
        batch.Verified(file, session);
        if (!done) {
            batch.Fail(GetLastError());
            return;
        }
        FTPTRANSFERSTATUSEX status{};
        FtpGetTransferStatusExA(session, &status);
        batch.NoteCopied({file, status.qwBytesCopied, status.dwTimeElapsed});
    }
}

// The events of the files the extra sessions copied, raised by the client's
// own thread: FTP_EVENT_GETFILE or FTP_EVENT_PUTFILE, then the closing
// FTP_EVENT_PROGRESS, with FtpGetTransferStatus describing that file while
// they run. False when a handler released the client.
bool RaiseCopied(HCLIENT hClient, Batch& batch) {
    for (const CopiedNote& note : batch.TakeCopied()) {
        FtpClient* client = GetClientRecord(hClient);
        if (client == nullptr) return false;
        TransferState* transfer = TransferOf(client);
        if (transfer == nullptr) continue;
        TransferState own = *transfer;
        CopyText(transfer->localFileName, sizeof transfer->localFileName, note.file->local.c_str());
        CopyText(transfer->remoteFileName, sizeof transfer->remoteFileName,
                 note.file->remote.c_str());
        transfer->bytesTotal = note.bytes;
        std::uint32_t now = platform::TickCount();
        transfer->whole = {true,       nullptr,
                           note.bytes, now - note.seconds * 1000,
                           now,        DataView(client).transferStartTime};
        RaiseEvent(hClient, batch.upload ? FTP_EVENT_PUTFILE : FTP_EVENT_GETFILE, 0);
        if (GetClientRecord(hClient) != nullptr) RaiseEvent(hClient, FTP_EVENT_PROGRESS, 0);
        if ((client = GetClientRecord(hClient)) == nullptr) return false;
        // What the client's own transfers show again.
        std::memcpy(client->transferPart->localFileName, own.localFileName,
                    sizeof own.localFileName);
        std::memcpy(client->transferPart->remoteFileName, own.remoteFileName,
                    sizeof own.remoteFileName);
        client->transferPart->bytesTotal = own.bytesTotal;
        client->transferPart->whole = own.whole;
    }
    return true;
}

}  // namespace

int CopyOverPool(HCLIENT hClient, const std::vector<FileCopy>& files, bool upload,
                 std::vector<DWORD>* outcomes) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    auto batch = std::make_shared<Batch>();
    batch->files = &files;
    batch->upload = upload;
    batch->verify = TransferView(client).verifyAlgorithm;
    batch->outcomes.assign(files.size(), FTP_VERIFY_NONE);
    // Sessions opened ahead are open (or refused) before the files go out.
    if (TransferState* transfer = client->transferPart;
        transfer != nullptr && transfer->pool != nullptr && transfer->warming > 0) {
        while (!transfer->pool->WaitForJobs(kWaitSliceMs)) DispatchPendingMessages();
        if ((client = GetClientRecord(hClient)) == nullptr) return FTP_ERROR;
        NoteRefusals(client, client->transferPart->warming, client->transferPart->pool->Refused());
        client->transferPart->warming = 0;
    }
    unsigned extra = ExtraSessionsWanted(client);
    if (files.size() - 1 < extra) extra = static_cast<unsigned>(files.size() - 1);

    SessionPool* pool = nullptr;
    std::shared_ptr<const SessionSnapshot> snapshot = TakeSnapshot(hClient);
    if ((client = GetClientRecord(hClient)) == nullptr) return FTP_ERROR;
    if (snapshot != nullptr && extra > 0) pool = PoolOf(client);
    if (pool != nullptr) {
        client->transferPart->poolInUse = true;
        pool->Start(snapshot, extra,
                    [batch](HCLIENT session, WorkerContext&) { CopyOnSession(session, *batch); });
    }
    // The client's own session copies its share with its usual events, and
    // raises those of the others' files between its own and while it waits.
    BesidePool beside(hClient, pool != nullptr);
    bool gone = false;
    while (const FileCopy* file = batch->Take()) {
        bool done = CopyOne(hClient, *file, upload);
        batch->Verified(file, hClient);
        if (!done) {
            batch->Fail(GetLastError());
            break;
        }
        if ((gone = !RaiseCopied(hClient, *batch))) break;
    }
    gone = gone || GetClientRecord(hClient) == nullptr;
    if (pool != nullptr) {
        while (!pool->WaitForJobs(kWaitSliceMs)) {
            if (gone) continue;
            DispatchPendingMessages();
            gone = !RaiseCopied(hClient, *batch);
        }
        if (!gone) gone = !RaiseCopied(hClient, *batch);
        if (!gone && (client = GetClientRecord(hClient)) != nullptr) {
            client->transferPart->poolInUse = false;
            NoteRefusals(client, extra, pool->Refused());
        }
    }
    if (gone || (client = GetClientRecord(hClient)) == nullptr)
        return FailFtpError(ERROR_FTP_HANDLE);
    // A cancel after the last file was handed out has nothing left to stop:
    // the files under way on the other sessions finish.
    EndCancel(hClient, batch->Failure() == ERROR_FTP_CANCELED);
    if (GetClientRecord(hClient) == nullptr) return FailFtpError(ERROR_FTP_HANDLE);
    if (batch->verify != FTP_HASH_NONE) {
        // The outcome of the batch is its worst file's: a mismatch, else one not verified.
        std::lock_guard<std::mutex> guard(batch->mutex);
        DWORD worst = FTP_VERIFY_NONE;
        for (DWORD outcome : batch->outcomes) worst = std::max(worst, outcome);
        RecordVerifyOutcome(hClient, worst);
        if (outcomes != nullptr) *outcomes = batch->outcomes;
    }
    if (DWORD failure = batch->Failure(); failure != ERROR_FTP_NONE) return FailFtpError(failure);
    return 0;
}

void WarmSessions(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return;
    unsigned extra = ExtraSessionsWanted(client);
    if (extra == 0) return;
    DWORD error = GetLastError();
    std::shared_ptr<const SessionSnapshot> snapshot = TakeSnapshot(hClient);
    if (snapshot != nullptr && (client = GetClientRecord(hClient)) != nullptr) {
        if (SessionPool* pool = PoolOf(client)) {
            client->transferPart->warming = extra;
            pool->Start(snapshot, extra, [](HCLIENT, WorkerContext&) {});
        }
    }
    SetLastError(error);  // opening ahead is a help, never a failure
}

}  // namespace qnf
