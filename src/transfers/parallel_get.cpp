// FtpGetFileParallel: one file over several connections, each fetching
// ranges of it with REST and RETR and writing them at their offsets.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "control/protocol.h"
#include "control/reset.h"
#include "data/data_state.h"
#include "data/file_stream.h"
#include "event_delivery/raise_event.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"
#include "listing/file_query.h"
#include "platform/kernel.h"
#include "transfers/local_file.h"
#include "transfers/part_record.h"
#include "transfers/pool_use.h"
#include "transfers/range_checks.h"
#include "transfers/range_plan.h"
#include "transfers/session_pool.h"
#include "transfers/transfer_state.h"
#include "transfers/verify.h"
#include "transfers/whole_file.h"
#include "transfers/whole_file_status.h"

namespace qnf {
namespace {

// No range is cut smaller: below this, one more REST and RETR costs more
// than the connection would gain.
constexpr std::uint64_t kSmallestRange = 512 * 1024;
constexpr std::uint32_t kReadSize = 256 * 1024;
// How often the client's thread looks at the others while it has no range.
constexpr int kWaitSliceMs = 50;

// What the connections of one download share.
struct Download {
    Download(std::uint64_t size, unsigned pieces, const std::vector<Span>& done)
        : plan(size, pieces, kSmallestRange, done) {}

    RangePlan plan;
    LocalFile file;
    std::string remote;
    std::atomic<std::uint64_t> copied{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> restartRefused{false};
    std::unique_ptr<RangeChecks> checks;  // with verification on

    std::mutex mutex;
    DWORD failure = ERROR_FTP_NONE;  // the first one; it ends the download
    DWORD lastRangeError = ERROR_FTP_NONE;

    void Fail(DWORD error) {
        std::lock_guard<std::mutex> guard(mutex);
        if (failure == ERROR_FTP_NONE) failure = error != ERROR_FTP_NONE ? error : ERROR_FTP_READ;
        stop = true;
    }
    DWORD Failure() {
        std::lock_guard<std::mutex> guard(mutex);
        return failure;
    }
    void NoteRangeError(DWORD error) {
        std::lock_guard<std::mutex> guard(mutex);
        lastRangeError = error;
    }
};

// The client's own connection runs on the caller's thread: between reads it
// lets the caller's windows and handlers run and reports progress.
struct OwnConnection {
    HCLIENT hClient;
    ProgressPacer progress;
    bool gone = false;
};

enum class RangeEnd {
    kDone,       // the range, and any joined to it, is in the file
    kFailed,     // given back; the connection may be out of use
    kStopped,    // the download is ending
    kOutOfStep,  // done, but the control connection lost its step
};

// One range on one session: REST (unless it starts the file) and RETR, then
// reading until the range's end, going on into the next range when nobody
// holds it.
RangeEnd FetchRange(HCLIENT session, Download& download, const RangePlan::Claim& claim,
                    std::vector<char>& buffer, WorkerContext* context, OwnConnection* own) {
    FtpClient* client = GetClientRecord(session);
    if (client == nullptr) {
        download.plan.GiveBack(claim.id);
        return RangeEnd::kFailed;
    }
    if (claim.start > 0) {
        client->restartPending = 1;
        client->restartOffset = claim.start;
    }
    int opened = OpenFileStream(session, download.remote.c_str(), FTP_FILE_READ);
    if (opened == FTP_ERROR || opened >= 200) {
        DWORD error = opened == FTP_ERROR ? GetLastError() : ERROR_FTP_UNEXPECTED;
        if (error == ERROR_FTP_CANCELED) {
            download.Fail(error);
            download.plan.Release(claim.id);
            return RangeEnd::kStopped;
        }
        if (error == ERROR_FTP_RESTART) {
            download.restartRefused = true;
            download.plan.Release(claim.id);
            return RangeEnd::kFailed;
        }
        download.NoteRangeError(error);
        if (!download.plan.GiveBack(claim.id)) download.Fail(error);
        return RangeEnd::kFailed;
    }
    if ((client = GetClientRecord(session)) == nullptr) return RangeEnd::kFailed;
    if (context != nullptr) context->Publish(client->dataSocket);

    const std::uint64_t size = download.plan.size();
    std::uint64_t position = claim.start;
    RunDigest run(download.checks.get(), claim.start);
    DWORD failure = ERROR_FTP_NONE;
    bool stopped = false;
    bool shortFile = false;
    for (;;) {
        if (download.stop) {
            stopped = true;
            break;
        }
        std::uint64_t want = download.plan.Reserve(claim.id, kReadSize);
        if (want == 0) {
            if (download.plan.Continue(claim.id) > position) continue;
            break;
        }
        int n = ReadFileStream(session, buffer.data(), static_cast<int>(want));
        if (n <= 0) {
            DWORD error = n == 0 ? ERROR_FTP_EOF : GetLastError();
            if (error == ERROR_FTP_CANCELED) download.Fail(error);
            if (download.stop) {
                stopped = true;
            } else if (error == ERROR_FTP_EOF) {
                shortFile = true;
            } else {
                failure = error != ERROR_FTP_NONE ? error : ERROR_FTP_READ;
            }
            break;
        }
        if (!download.file.WriteAt(position, buffer.data(), static_cast<std::size_t>(n))) {
            download.Fail(ERROR_FTP_WRITEFILE);
            stopped = true;
            break;
        }
        run.Pass(buffer.data(), static_cast<std::size_t>(n));
        position += static_cast<std::uint64_t>(n);
        download.plan.Advance(claim.id, static_cast<std::uint64_t>(n));
        download.copied += static_cast<std::uint64_t>(n);
        if (own != nullptr) {
            DispatchPendingMessages();
            if (GetClientRecord(own->hClient) == nullptr) {
                own->gone = true;
                download.Fail(ERROR_FTP_HANDLE);
                return RangeEnd::kStopped;
            }
            own->progress.Chunk(own->hClient);
        }
    }
    if (context != nullptr) context->Publish(-1);

    if (stopped) {
        download.plan.Release(claim.id);
        // A cancel of the client's own transfer takes its usual way out.
        client = GetClientRecord(session);
        if (client != nullptr && client->canceled)
            CloseFileStream(session);
        else if (client != nullptr && client->dataSocket != -1)
            EndFileStreamEarly(session);
        return RangeEnd::kStopped;
    }
    if (shortFile) {
        // The server ended the file early: a whole final reply says the file
        // is shorter now than SIZE said; a failed one, that the transfer broke.
        if (CloseFileStream(session) != FTP_ERROR) {
            download.Fail(ERROR_FTP_FILECHANGED);
            download.plan.Release(claim.id);
            return RangeEnd::kStopped;
        }
        failure = GetLastError();
        if (failure == ERROR_FTP_NONE) failure = ERROR_FTP_DATACLOSED;
    }
    if (failure != ERROR_FTP_NONE) {
        download.NoteRangeError(failure);
        if (!download.plan.GiveBack(claim.id)) download.Fail(failure);
        client = GetClientRecord(session);
        if (client != nullptr && client->dataSocket != -1) CloseFileStream(session);
        return RangeEnd::kFailed;
    }

    // The range is in the file. At the file's end the server must have
    // nothing more to send: more means the file grew since SIZE.
    if (position >= size) {
        char extra;
        if (ReadFileStream(session, &extra, 1) > 0) {
            download.Fail(ERROR_FTP_FILECHANGED);
            EndFileStreamEarly(session);
            return RangeEnd::kStopped;
        }
        if (CloseFileStream(session) == FTP_ERROR) {
            // All bytes are here; only the final reply went wrong.
            DWORD error = GetLastError();
            download.Fail(error != ERROR_FTP_NONE ? error : ERROR_FTP_DATACLOSED);
            return RangeEnd::kStopped;
        }
        return RangeEnd::kDone;
    }
    if (EndFileStreamEarly(session) != FTP_ERROR) return RangeEnd::kDone;
    // The bytes are in the file, but the session fell out of step.
    return RangeEnd::kOutOfStep;
}

// A worker's share: ranges until none is left to take or split. A session
// that failed is closed; the next transfer opens it again.
void FetchOnWorker(HCLIENT session, WorkerContext& context, const std::shared_ptr<Download>& d) {
    std::vector<char> buffer(kReadSize);
    while (!d->stop && !d->restartRefused) {
        std::optional<RangePlan::Claim> claim = d->plan.Take();
        if (!claim) return;
        RangeEnd end = FetchRange(session, *d, *claim, buffer, &context, nullptr);
        if (end == RangeEnd::kDone) continue;
        if (end != RangeEnd::kStopped && GetClientRecord(session) != nullptr) Disconnect(session);
        return;
    }
}

// The next range for the client's own connection; without REST only one at
// the file's start.
std::optional<RangePlan::Claim> TakeForClient(Download& d) {
    std::optional<RangePlan::Claim> claim = d.plan.Take();
    if (claim && claim->start > 0 && d.restartRefused) {
        d.plan.Release(claim->id);
        claim.reset();
    }
    return claim;
}

// A cancel asked while the client's own connection has no range: the
// handlers that may ask run at its messages and events.
bool CancelAsked(OwnConnection& own) {
    FtpClient* client = GetClientRecord(own.hClient);
    if (client == nullptr) {
        own.gone = true;
        return false;
    }
    return client->canceled != 0;
}

// The client's own share, and waiting for the workers; returns when every
// connection is done.
void FetchOnClient(OwnConnection& own, Download& d, std::optional<RangePlan::Claim> claim,
                   SessionPool* pool) {
    std::vector<char> buffer(kReadSize);
    bool usable = true;
    bool interrupted = false;
    for (;;) {
        if (claim) {
            RangeEnd end = FetchRange(own.hClient, d, *claim, buffer, nullptr, &own);
            if (own.gone) break;
            if (end == RangeEnd::kOutOfStep) usable = ResynchronizeClient(own.hClient) != FTP_ERROR;
            if (end == RangeEnd::kFailed) usable = GetClientRecord(own.hClient) != nullptr;
            claim.reset();
        }
        if (d.stop && pool != nullptr && !interrupted) {
            pool->Interrupt();
            interrupted = true;
        }
        bool idle = pool == nullptr || pool->WaitForJobs(0);
        if (usable && !d.stop && (claim = TakeForClient(d))) continue;
        if (idle) break;
        if (pool->WaitForJobs(kWaitSliceMs)) continue;
        DispatchPendingMessages();
        if (GetClientRecord(own.hClient) == nullptr) {
            own.gone = true;
            d.Fail(ERROR_FTP_HANDLE);
            break;
        }
        own.progress.Chunk(own.hClient);
        if (CancelAsked(own)) d.Fail(ERROR_FTP_CANCELED);
    }
    if (pool != nullptr)
        while (!pool->WaitForJobs(kWaitSliceMs)) pool->Interrupt();
}

// Why a download's ranges are not all in the file.
DWORD IncompleteError(Download& d) {
    std::lock_guard<std::mutex> guard(d.mutex);
    return d.restartRefused        ? ERROR_FTP_RESTART
           : d.lastRangeError != 0 ? d.lastRangeError
                                   : ERROR_FTP_DATACLOSED;
}

// Each run the connections read is checked against the server's digest of
// its range; the runs that differ are fetched again on the client's own
// connection, and checked again, a few times at most.
DWORD CheckAndMend(OwnConnection& own, Download& d, const char* localFile) {
    const DWORD algorithm = d.checks->algorithm();
    std::vector<CheckedRun> runs = d.checks->Take();
    for (int round = 0;; ++round) {
        std::vector<Span> bad;
        switch (CheckRuns(own.hClient, d.remote.c_str(), algorithm, runs, &bad)) {
            case RunsChecked::kMatched:
                RecordVerifyOutcome(own.hClient, FTP_VERIFY_MATCHED);
                return ERROR_FTP_NONE;
            case RunsChecked::kUnavailable:
                RecordVerifyOutcome(own.hClient, FTP_VERIFY_UNAVAILABLE);
                return ERROR_FTP_NONE;
            case RunsChecked::kBad:
                break;
        }
        if (round == RangePlan::kMaximumFailures) {
            RecordVerifyOutcome(own.hClient, FTP_VERIFY_MISMATCH);
            return ERROR_FTP_DIGEST_MISMATCH;
        }
        const std::uint64_t size = d.plan.size();
        Download again(size, 1, AllBut(bad, size));
        again.remote = d.remote;
        again.checks = std::make_unique<RangeChecks>(algorithm);
        if (!again.file.OpenForUpdate(localFile)) return ERROR_FTP_OPENFILE;
        FetchOnClient(own, again, TakeForClient(again), nullptr);
        if (own.gone) return ERROR_FTP_HANDLE;
        DWORD failure = again.Failure();
        if (failure == ERROR_FTP_NONE && !again.plan.Complete()) failure = IncompleteError(again);
        if (!again.file.Close() && failure == ERROR_FTP_NONE) failure = ERROR_FTP_WRITEFILE;
        if (failure != ERROR_FTP_NONE) return failure;
        runs = again.checks->Take();
    }
}

bool OpenLocal(LocalFile& file, const char* name, bool resume) {
    return resume ? file.OpenForUpdate(name) : file.Create(name);
}

int GetParallel(HCLIENT hClient, const char* localFile, const char* remoteFile, DWORD flags) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    const bool resume = (flags & FTP_PARALLEL_RESUME) != 0;
    if (flags & ~static_cast<DWORD>(FTP_PARALLEL_RESUME)) return FailFtpError(ERROR_FTP_PARAMETER);
    unsigned extra = ExtraSessionsWanted(client);
    // One stream, exactly as FtpGetFile has it.
    if (!resume && (extra == 0 || client->fileType != FILE_TYPE_IMAGE))
        return FtpGetFileA(hClient, localFile, remoteFile, 0);
    if (client->fileType != FILE_TYPE_IMAGE) return FailFtpError(ERROR_FTP_FILETYPE);

    if ((client = BeginWholeFile(hClient, localFile, remoteFile)) == nullptr) return FTP_ERROR;
    DWORD callerError = GetLastError();
    std::uint64_t size = 0;
    bool known = !(client->options & FTP_OPTION_NOSIZE) &&
                 QueryFileLength(hClient, remoteFile, &size) != FTP_ERROR;
    if ((client = GetClientRecord(hClient)) == nullptr) return FTP_ERROR;
    std::vector<Span> done;
    if (resume) {
        if (!known) return FailFtpError(ERROR_FTP_RESTART);
        if (!ReadPartRecord(localFile, size, &done)) return FTP_ERROR;
    } else if (!known || size < FTP_PARALLEL_MINIMUM_SIZE) {
        SetLastError(callerError);
        return FtpGetFileA(hClient, localFile, remoteFile, 0);
    }
    // A resumed file is partly from before: no whole-file check, as for a restart.
    bool verifying = false;
    const DWORD checkAlgorithm = resume ? FTP_HASH_NONE : RangeCheckAlgorithm(hClient, &verifying);
    if ((client = GetClientRecord(hClient)) == nullptr) return FTP_ERROR;
    TransferState& transfer = *client->transferPart;  // made by BeginWholeFile
    transfer.bytesTotal = size;

    auto download = std::make_shared<Download>(size, extra + 1, done);
    download->remote = remoteFile;
    if (checkAlgorithm != FTP_HASH_NONE)
        download->checks = std::make_unique<RangeChecks>(checkAlgorithm);
    if (!OpenLocal(download->file, localFile, resume)) return FailFtpError(ERROR_FTP_CREATEFILE);
    download->file.Preallocate(size);
    if (!download->file.Resize(size)) return FailFtpError(ERROR_FTP_WRITEFILE);
    download->copied = download->plan.DoneBytes();

    HeldNotifyWindow held(hClient, client);
    WholeFileStatus status(transfer, &download->copied);
    OwnConnection own{hClient, {}};
    RaiseEvent(hClient, FTP_EVENT_GETFILE, 0);
    if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;

    // The client's own connection takes the first range before any worker
    // starts, so that it reads from the file's start without REST.
    std::optional<RangePlan::Claim> mine = download->plan.Take();
    SessionPool* pool = nullptr;
    if (extra > 0 && mine) {
        std::shared_ptr<const SessionSnapshot> snapshot = TakeSnapshot(hClient);
        if ((client = GetClientRecord(hClient)) == nullptr) return FTP_ERROR;
        pool = snapshot != nullptr ? PoolOf(client) : nullptr;
        if (pool != nullptr) {
            std::shared_ptr<Download> shared = download;
            pool->Start(snapshot, extra, [shared](HCLIENT session, WorkerContext& context) {
                FetchOnWorker(session, context, shared);
            });
        }
    }
    {
        BesidePool beside(hClient, pool != nullptr);
        FetchOnClient(own, *download, mine, pool);
    }
    if (!own.gone) EndCancel(hClient, download->Failure() == ERROR_FTP_CANCELED);
    if (pool != nullptr && (client = GetClientRecord(hClient)) != nullptr)
        NoteRefusals(client, extra, pool->Refused());
    if (own.gone) return FTP_ERROR;

    status.End(hClient, download->copied);
    DWORD failure = download->Failure();
    if (failure == ERROR_FTP_NONE && !download->plan.Complete())
        failure = IncompleteError(*download);
    // After a check the file's bytes are not all known good: a failure then
    // leaves nothing to resume from, and a resume fetches the whole file.
    const bool checked = failure == ERROR_FTP_NONE && download->checks;
    if (checked) failure = CheckAndMend(own, *download, localFile);
    if (own.gone) return FTP_ERROR;
    if (!download->file.Close() && failure == ERROR_FTP_NONE) failure = ERROR_FTP_WRITEFILE;
    held.Restore();
    if (failure != ERROR_FTP_NONE) {
        LeavePartRecord(localFile, size, checked ? std::vector<Span>{} : download->plan.Done(),
                        !checked);
        return FailFtpError(failure);
    }
    RemovePartRecord(localFile);
    if (verifying && !checked) RecordVerifyOutcome(hClient, FTP_VERIFY_UNAVAILABLE);
    RaiseEvent(hClient, FTP_EVENT_PROGRESS, 0);
    if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;
    SetLastError(callerError);
    return 0;
}

}  // namespace
}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpGetFileParallelA(HCLIENT hClient, LPCSTR lpszLocalFile, LPCSTR lpszRemoteFile,
                               DWORD dwFlags) {
    ClientUse use(hClient);
    return GetParallel(hClient, lpszLocalFile, lpszRemoteFile, dwFlags);
}

QNFAPI INT FtpGetFileParallelW(HCLIENT hClient, LPCWSTR lpszLocalFile, LPCWSTR lpszRemoteFile,
                               DWORD dwFlags) {
    ClientUse use(hClient);
    NarrowArg local(lpszLocalFile);
    NarrowArg remote(lpszRemoteFile);
    return FtpGetFileParallelA(hClient, local, remote, dwFlags);
}

}  // extern "C"
