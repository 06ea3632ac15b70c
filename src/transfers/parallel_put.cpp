// FtpPutFileParallel: one local file sent over several connections, each
// storing ranges of it with REST and STOR, once a probe has shown that the
// server writes such a STOR in place.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "control/file_hash.h"
#include "control/reset.h"
#include "data/data_state.h"
#include "data/file_stream.h"
#include "event_delivery/raise_event.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"
#include "listing/file_query.h"
#include "platform/local_digest.h"
#include "transfers/local_file.h"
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

constexpr std::uint64_t kSmallestRange = 512 * 1024;
constexpr std::uint32_t kChunk = 256 * 1024;
// The probe stores the file's first 2 * kProbeHalf bytes, then its byte at
// kProbeHalf again after REST: a server that writes in place keeps the
// length; one that cuts the file at the end of a STOR, ignores REST or
// stores through a fresh file shows another. Then its byte at 3 *
// kProbeHalf, past the end: ranges start beyond what is stored, which some
// servers refuse (554).
constexpr std::uint64_t kProbeHalf = 64 * 1024;
constexpr int kWaitSliceMs = 50;

// What the connections of one upload share.
struct Upload {
    Upload(std::uint64_t size, unsigned pieces)
        : plan(size, pieces, kSmallestRange, {{0, 2 * kProbeHalf}}) {}

    RangePlan plan;
    std::string local;
    std::string remote;
    std::atomic<std::uint64_t> copied{2 * kProbeHalf};
    std::atomic<bool> stop{false};
    std::unique_ptr<RangeChecks> checks;

    std::mutex mutex;
    std::condition_variable probed;
    bool ready = false;  // the probe passed: the sessions may store
    // A range's connection failed, or REST was refused: the server keeps
    // what was sent, which is then not known to be whole.
    bool broken = false;
    DWORD failure = ERROR_FTP_NONE;  // the local file failed, or a cancel

    void Break() {
        std::lock_guard<std::mutex> guard(mutex);
        broken = true;
        stop = true;
        probed.notify_all();
    }
    void Fail(DWORD error) {
        std::lock_guard<std::mutex> guard(mutex);
        if (failure == ERROR_FTP_NONE) failure = error;
        stop = true;
        probed.notify_all();
    }
    void Ready() {
        std::lock_guard<std::mutex> guard(mutex);
        ready = true;
        probed.notify_all();
    }
    // A worker waits here, logged in, while the probe runs.
    bool WaitReady() {
        std::unique_lock<std::mutex> lock(mutex);
        probed.wait(lock, [&] { return ready || stop; });
        return ready && !stop;
    }
};

struct OwnConnection {
    HCLIENT hClient;
    ProgressPacer progress;
    bool gone = false;
};

// A STOR refused after REST leaves the offset set: the next transfer of
// that session must not take it.
void ForgetRestart(HCLIENT session) {
    if (FtpClient* client = GetClientRecord(session)) {
        client->restartPending = 0;
        client->restartOffset = 0;
    }
}

// Exactly `size` bytes of the local file at its position, or false.
bool ReadExactly(LocalFile& file, char* into, std::size_t size) {
    while (size > 0) {
        long n = file.Read(into, size);
        if (n <= 0) return false;
        into += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// One range on one session: REST and STOR, then its bytes, going on into
// the next range when nobody holds it; the data connection's close ends
// the STOR where the range ends. False when the upload is to end.
bool StoreRange(HCLIENT session, Upload& upload, const RangePlan::Claim& claim, LocalFile& file,
                std::vector<char>& buffer, WorkerContext* context, OwnConnection* own) {
    FtpClient* client = GetClientRecord(session);
    if (client == nullptr || !file.Seek(claim.start)) {
        upload.plan.Release(claim.id);
        if (client != nullptr) upload.Fail(ERROR_FTP_READFILE);
        return false;
    }
    client->restartPending = 1;
    client->restartOffset = claim.start;
    int opened = OpenFileStream(session, upload.remote.c_str(), FTP_FILE_WRITE);
    if (opened == FTP_ERROR || opened >= 200) {
        ForgetRestart(session);
        upload.plan.Release(claim.id);
        if (opened == FTP_ERROR && GetLastError() == ERROR_FTP_CANCELED)
            upload.Fail(ERROR_FTP_CANCELED);
        else
            upload.Break();
        return false;
    }
    if (context != nullptr && (client = GetClientRecord(session)) != nullptr)
        context->Publish(client->dataSocket);

    RunDigest run(upload.checks.get(), claim.start);
    std::uint64_t position = claim.start;
    bool sent = true;
    for (;;) {
        if (upload.stop) break;
        std::uint64_t want = upload.plan.Reserve(claim.id, kChunk);
        if (want == 0) {
            // Joined to the next range, the stream goes on.
            if (upload.plan.Continue(claim.id) > position) continue;
            break;
        }
        if (!ReadExactly(file, buffer.data(), static_cast<std::size_t>(want))) {
            upload.Fail(ERROR_FTP_READFILE);
            break;
        }
        if (WriteFileStream(session, buffer.data(), static_cast<int>(want)) == FTP_ERROR) {
            if (GetLastError() == ERROR_FTP_CANCELED) upload.Fail(ERROR_FTP_CANCELED);
            sent = false;
            break;
        }
        run.Pass(buffer.data(), static_cast<std::size_t>(want));
        upload.plan.Advance(claim.id, want);
        position += want;
        upload.copied += want;
        if (own != nullptr) {
            DispatchPendingMessages();
            if (GetClientRecord(own->hClient) == nullptr) {
                own->gone = true;
                upload.Fail(ERROR_FTP_HANDLE);
                return false;
            }
            own->progress.Chunk(own->hClient);
            if (FtpClient* c = GetClientRecord(own->hClient); c != nullptr && c->canceled)
                upload.Fail(ERROR_FTP_CANCELED);
        }
    }
    if (context != nullptr) context->Publish(-1);
    const bool stopped = upload.stop;
    upload.plan.Release(claim.id);
    if (GetClientRecord(session) == nullptr) return false;
    SetLastError(ERROR_FTP_NONE);
    int closed = CloseFileStream(session);
    if (!sent || closed == FTP_ERROR || GetLastError() != ERROR_FTP_NONE) {
        if (!stopped) upload.Break();
        if (GetClientRecord(session) != nullptr) ResetControlConnection(session);
        return false;
    }
    return !stopped;
}

void StoreOnWorker(HCLIENT session, WorkerContext& context, const std::shared_ptr<Upload>& u) {
    if (!u->WaitReady()) return;
    LocalFile file;
    if (!file.OpenForReading(u->local.c_str())) {
        u->Fail(ERROR_FTP_OPENFILE);
        return;
    }
    std::vector<char> buffer(kChunk);
    while (!u->stop) {
        std::optional<RangePlan::Claim> claim = u->plan.Take();
        if (!claim || !StoreRange(session, *u, *claim, file, buffer, &context, nullptr)) return;
    }
}

// The client's own share, then waiting for the workers.
void StoreOnClient(OwnConnection& own, Upload& u, LocalFile& file, SessionPool* pool) {
    std::vector<char> buffer(kChunk);
    bool interrupted = false;
    bool usable = true;
    for (;;) {
        std::optional<RangePlan::Claim> claim;
        if (usable && !u.stop) claim = u.plan.Take();
        if (claim) {
            usable = StoreRange(own.hClient, u, *claim, file, buffer, nullptr, &own);
            if (own.gone) return;
            continue;
        }
        if (u.stop && pool != nullptr && !interrupted) {
            pool->Interrupt();
            interrupted = true;
        }
        if (pool == nullptr || pool->WaitForJobs(kWaitSliceMs)) break;
        DispatchPendingMessages();
        FtpClient* client = GetClientRecord(own.hClient);
        if (client == nullptr) {
            own.gone = true;
            u.Fail(ERROR_FTP_HANDLE);
            break;
        }
        own.progress.Chunk(own.hClient);
        if (client->canceled) u.Fail(ERROR_FTP_CANCELED);
    }
    if (pool != nullptr)
        while (!pool->WaitForJobs(kWaitSliceMs)) pool->Interrupt();
}

// Stores `data` (the local file's bytes at `offset`) on the client's own
// connection: plain STOR at 0, REST and STOR elsewhere. 1 when the server
// took it, 0 when it refused, FTP_ERROR when the client is gone.
int StoreProbe(HCLIENT hClient, const char* remote, std::uint64_t offset, const char* data,
               std::size_t size) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    if (offset > 0) {
        client->restartPending = 1;
        client->restartOffset = offset;
    }
    int opened = OpenFileStream(hClient, remote, FTP_FILE_WRITE);
    if (opened == FTP_ERROR || opened >= 200) {
        ForgetRestart(hClient);
        return GetClientRecord(hClient) ? 0 : FTP_ERROR;
    }
    int wrote = WriteFileStream(hClient, data, static_cast<int>(size));
    SetLastError(ERROR_FTP_NONE);
    int closed = CloseFileStream(hClient);
    if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;
    if (wrote == FTP_ERROR || closed == FTP_ERROR || GetLastError() != ERROR_FTP_NONE) {
        ResetControlConnection(hClient);
        return 0;
    }
    return 1;
}

// The probe, which also stores the file's first bytes: true when the
// server wrote a STOR after REST in place.
bool Probe(HCLIENT hClient, Upload& u, LocalFile& file) {
    std::vector<char> head(3 * kProbeHalf + 1);
    if (!file.Seek(0) || !ReadExactly(file, head.data(), head.size())) {
        u.Fail(ERROR_FTP_READFILE);
        return false;
    }
    const char* remote = u.remote.c_str();
    auto lengthIs = [&](std::uint64_t expected) {
        std::uint64_t length = 0;
        return QueryFileLength(hClient, remote, &length) != FTP_ERROR && length == expected;
    };
    if (StoreProbe(hClient, remote, 0, head.data(), 2 * kProbeHalf) != 1) return false;
    if (StoreProbe(hClient, remote, kProbeHalf, head.data() + kProbeHalf, 1) != 1 ||
        !lengthIs(2 * kProbeHalf))
        return false;
    if (StoreProbe(hClient, remote, 3 * kProbeHalf, head.data() + 3 * kProbeHalf, 1) != 1 ||
        !lengthIs(3 * kProbeHalf + 1))
        return false;
    RunDigest run(u.checks.get(), 0);
    run.Pass(head.data(), 2 * kProbeHalf);
    return true;
}

// After every range went through: the remote file's length, and its
// digests where the server gives them, against the local file.
bool Confirmed(HCLIENT hClient, Upload& u, std::uint64_t size, bool recordOutcome) {
    std::uint64_t length = 0;
    if (QueryFileLength(hClient, u.remote.c_str(), &length) == FTP_ERROR || length != size)
        return false;
    if (!u.checks) {
        if (recordOutcome) RecordVerifyOutcome(hClient, FTP_VERIFY_UNAVAILABLE);
        return true;
    }
    const DWORD algorithm = u.checks->algorithm();
    std::vector<Span> bad;
    switch (CheckRuns(hClient, u.remote.c_str(), algorithm, u.checks->Take(), &bad)) {
        case RunsChecked::kMatched:
            if (recordOutcome) RecordVerifyOutcome(hClient, FTP_VERIFY_MATCHED);
            return true;
        case RunsChecked::kBad:
            return false;
        case RunsChecked::kUnavailable:
            break;
    }
    // No range digests: the whole file's, the local one read back.
    std::string server, local;
    if (QueryFileHash(hClient, u.remote.c_str(), algorithm, 0, 0, &server) == FTP_ERROR ||
        !platform::DigestOfFile(u.local.c_str(), LocalDigestName(algorithm), &local)) {
        if (recordOutcome) RecordVerifyOutcome(hClient, FTP_VERIFY_UNAVAILABLE);
        return true;
    }
    if (server != local) return false;
    if (recordOutcome) RecordVerifyOutcome(hClient, FTP_VERIFY_MATCHED);
    return true;
}

// The digest the ranges are checked by: the one verification asks for, else
// the first the server offers; none for a server without one.
DWORD CheckAlgorithm(HCLIENT hClient, bool* verifying) {
    DWORD algorithm = RangeCheckAlgorithm(hClient, verifying);
    if (!*verifying) algorithm = ChooseVerifyAlgorithm(hClient, FTP_HASH_AUTO);
    return LocalDigestName(algorithm) != nullptr ? algorithm : FTP_HASH_NONE;
}

int OneStream(HCLIENT hClient, const char* localFile, const char* remoteFile, DWORD callerError) {
    SetLastError(callerError);
    return FtpPutFileA(hClient, localFile, remoteFile, 0);
}

int PutParallel(HCLIENT hClient, const char* localFile, const char* remoteFile, DWORD flags) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    if (flags != 0) return FailFtpError(ERROR_FTP_PARAMETER);
    DWORD callerError = GetLastError();
    unsigned extra = ExtraSessionsWanted(client);
    // One stream, exactly as FtpPutFile has it: also for a restart the
    // caller asked for.
    if (extra == 0 || client->fileType != FILE_TYPE_IMAGE || client->restartPending)
        return FtpPutFileA(hClient, localFile, remoteFile, 0);
    if (localFile == nullptr || remoteFile == nullptr) return FailFtpError(ERROR_FTP_PARAMETER);
    LocalFile file;
    if (!file.OpenForReading(localFile)) return FailFtpError(ERROR_FTP_OPENFILE);
    const std::uint64_t size = file.Size();
    if (size < FTP_PARALLEL_MINIMUM_SIZE) {
        file.Close();
        return OneStream(hClient, localFile, remoteFile, callerError);
    }

    if ((client = BeginWholeFile(hClient, localFile, remoteFile)) == nullptr) return FTP_ERROR;
    bool verifying = false;
    const DWORD algorithm = CheckAlgorithm(hClient, &verifying);
    if ((client = GetClientRecord(hClient)) == nullptr) return FTP_ERROR;
    TransferState& transfer = *client->transferPart;  // made by BeginWholeFile
    transfer.bytesTotal = size;

    auto upload = std::make_shared<Upload>(size, extra + 1);
    upload->local = localFile;
    upload->remote = remoteFile;
    if (algorithm != FTP_HASH_NONE) upload->checks = std::make_unique<RangeChecks>(algorithm);

    // The extra sessions log in while the probe runs; they store nothing
    // before it has passed.
    std::shared_ptr<const SessionSnapshot> snapshot = TakeSnapshot(hClient);
    if ((client = GetClientRecord(hClient)) == nullptr) return FTP_ERROR;
    SessionPool* pool = snapshot != nullptr ? PoolOf(client) : nullptr;
    if (pool != nullptr) {
        std::shared_ptr<Upload> shared = upload;
        pool->Start(snapshot, extra, [shared](HCLIENT session, WorkerContext& context) {
            StoreOnWorker(session, context, shared);
        });
    }
    OwnConnection own{hClient, {}};
    bool passed;
    {
        HeldNotifyWindow held(hClient, client);
        passed = Probe(hClient, *upload, file);
        if (!passed) upload->Break();
        if (passed) {
            upload->Ready();
            WholeFileStatus status(transfer, &upload->copied);
            RaiseEvent(hClient, FTP_EVENT_PUTFILE, 0);
            if (GetClientRecord(hClient) == nullptr) {
                upload->Fail(ERROR_FTP_HANDLE);
                own.gone = true;
            } else {
                BesidePool beside(hClient, pool != nullptr);
                StoreOnClient(own, *upload, file, pool);
            }
            if (!own.gone) status.End(hClient, upload->copied);
        }
        if (pool != nullptr)
            while (!pool->WaitForJobs(kWaitSliceMs)) pool->Interrupt();
    }
    if (own.gone || GetClientRecord(hClient) == nullptr) return FTP_ERROR;
    if ((client = GetClientRecord(hClient)) != nullptr && pool != nullptr)
        NoteRefusals(client, extra, pool->Refused());
    file.Close();

    DWORD failure;
    bool broken;
    {
        std::lock_guard<std::mutex> guard(upload->mutex);
        failure = upload->failure;
        broken = upload->broken;
    }
    EndCancel(hClient, failure == ERROR_FTP_CANCELED);
    if (failure != ERROR_FTP_NONE) return FailFtpError(failure);
    // What the server holds is not known to be the file: it is sent again
    // in one stream, which replaces it.
    if (broken || !upload->plan.Complete() || !Confirmed(hClient, *upload, size, verifying))
        return OneStream(hClient, localFile, remoteFile, callerError);
    RaiseEvent(hClient, FTP_EVENT_PROGRESS, 0);
    if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;
    SetLastError(callerError);
    return 0;
}

}  // namespace
}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpPutFileParallelA(HCLIENT hClient, LPCSTR lpszLocalFile, LPCSTR lpszRemoteFile,
                               DWORD dwFlags) {
    ClientUse use(hClient);
    return PutParallel(hClient, lpszLocalFile, lpszRemoteFile, dwFlags);
}

QNFAPI INT FtpPutFileParallelW(HCLIENT hClient, LPCWSTR lpszLocalFile, LPCWSTR lpszRemoteFile,
                               DWORD dwFlags) {
    ClientUse use(hClient);
    NarrowArg local(lpszLocalFile);
    NarrowArg remote(lpszRemoteFile);
    return FtpPutFileParallelA(hClient, local, remote, dwFlags);
}

}  // extern "C"
