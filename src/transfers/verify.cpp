// Verification of whole-file transfers, and FtpSetTransferVerification /
// FtpGetTransferVerification.
#include "transfers/verify.h"

#include <mutex>
#include <string>

#include "control/file_hash.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/keep_last_error.h"
#include "transfers/extra_session.h"
#include "transfers/pool_use.h"
#include "transfers/session_pool.h"
#include "transfers/transfer_state.h"
#include "transfers/whole_file.h"

namespace qnf {
namespace {

// FTP_HASH_AUTO takes the first of these the server offers.
constexpr DWORD kAutoOrder[] = {FTP_HASH_SHA256, FTP_HASH_SHA512, FTP_HASH_SHA1, FTP_HASH_MD5};

// Below this a thread and its buffers cost more than hashing as the bytes pass.
constexpr std::uint64_t kWorkerLength = 4 << 20;
// Below this the server reads the file faster than another session logs in.
constexpr std::uint64_t kEarlyLength = 64 << 20;
constexpr int kWaitSliceMs = 50;

void Record(HCLIENT hClient, DWORD outcome) {
    if (FtpClient* client = GetClientRecord(hClient))
        if (TransferState* transfer = TransferOf(client)) transfer->lastVerify = outcome;
}

}  // namespace

void RecordVerifyOutcome(HCLIENT hClient, DWORD outcome) {
    Record(hClient, outcome);
}

DWORD ChooseVerifyAlgorithm(HCLIENT hClient, DWORD asked) {
    if (asked != FTP_HASH_AUTO) return ServerHasDigest(hClient, asked) ? asked : FTP_HASH_NONE;
    for (DWORD candidate : kAutoOrder)
        if (ServerHasDigest(hClient, candidate)) return candidate;
    return FTP_HASH_NONE;
}

struct EarlyDigest {
    std::mutex mutex;
    bool answered = false;  // the server gave a digest
    std::string hex;
};

const char* LocalDigestName(DWORD algorithm) {
    switch (algorithm) {
        case FTP_HASH_MD5:
            return "MD5";
        case FTP_HASH_SHA1:
            return "SHA1";
        case FTP_HASH_SHA256:
            return "SHA256";
        case FTP_HASH_SHA512:
            return "SHA512";
        default:
            return nullptr;
    }
}

TransferVerifier::~TransferVerifier() = default;

void TransferVerifier::Begin(HCLIENT hClient, bool whole, std::uint64_t length,
                             std::uint32_t readSize) {
    KeepLastError keep;
    Record(hClient, FTP_VERIFY_NONE);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return;
    DWORD asked = TransferView(client).verifyAlgorithm;
    wanted_ = asked != FTP_HASH_NONE && whole;
    if (!wanted_ || client->fileType != FILE_TYPE_IMAGE) return;  // text changes the bytes
    algorithm_ = ChooseVerifyAlgorithm(hClient, asked);
    if (algorithm_ == FTP_HASH_NONE) return;
    const char* name = LocalDigestName(algorithm_);
    if (length >= kWorkerLength && worker_.Start(name, readSize)) return;
    if (!digest_.Start(name)) algorithm_ = FTP_HASH_NONE;
}

void TransferVerifier::AskEarly(HCLIENT hClient, const char* remote, std::uint64_t length) {
    if (algorithm_ == FTP_HASH_NONE || length < kEarlyLength) return;
    KeepLastError keep;
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr || !client->loggedIn) return;
    const TransferState& transfer = TransferView(client);
    if (transfer.extraSession || transfer.poolInUse || transfer.sessionCap == 1) return;
    std::shared_ptr<const SessionSnapshot> snapshot = TakeSnapshot(hClient);
    if (snapshot == nullptr || (client = GetClientRecord(hClient)) == nullptr) return;
    SessionPool* pool = PoolOf(client);
    if (pool == nullptr) return;
    auto early = std::make_shared<EarlyDigest>();
    std::string name = remote;
    DWORD algorithm = algorithm_;
    pool->Start(snapshot, 1, [early, name, algorithm](HCLIENT session, WorkerContext&) {
        std::string hex;
        if (QueryFileHash(session, name.c_str(), algorithm, 0, 0, &hex) == FTP_ERROR) return;
        std::lock_guard<std::mutex> guard(early->mutex);
        early->answered = true;
        early->hex = std::move(hex);
    });
    early_ = std::move(early);
}

DWORD TransferVerifier::Finish(HCLIENT hClient, const char* remote) {
    if (!wanted_) return ERROR_FTP_NONE;
    KeepLastError keep;
    std::string local = worker_.started() ? worker_.FinishHex() : digest_.FinishHex();
    std::string server;
    bool answered = false;
    if (early_) {
        // The extra session was asked before the data came; by now the
        // server has mostly read the file.
        FtpClient* client = GetClientRecord(hClient);
        SessionPool* pool = client != nullptr ? TransferView(client).pool : nullptr;
        while (pool != nullptr && !pool->WaitForJobs(kWaitSliceMs)) {
            DispatchPendingMessages();
            if ((client = GetClientRecord(hClient)) == nullptr) return ERROR_FTP_NONE;
        }
        if (pool != nullptr && (client = GetClientRecord(hClient)) != nullptr)
            NoteRefusals(client, 1, pool->Refused());
        std::lock_guard<std::mutex> guard(early_->mutex);
        answered = early_->answered;
        server = early_->hex;
    }
    if (!local.empty() && !answered)
        answered = QueryFileHash(hClient, remote, algorithm_, 0, 0, &server) != FTP_ERROR;
    if (local.empty() || !answered) {
        Record(hClient, FTP_VERIFY_UNAVAILABLE);
        return ERROR_FTP_NONE;
    }
    bool same = server == local;
    Record(hClient, same ? FTP_VERIFY_MATCHED : FTP_VERIFY_MISMATCH);
    return same ? ERROR_FTP_NONE : ERROR_FTP_DIGEST_MISMATCH;
}

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpSetTransferVerification(HCLIENT hClient, DWORD dwAlgorithm) {
    ClientUse use(hClient);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    if (dwAlgorithm != FTP_HASH_NONE && dwAlgorithm != FTP_HASH_AUTO &&
        LocalDigestName(dwAlgorithm) == nullptr)
        return FailFtpError(ERROR_FTP_PARAMETER);
    TransferState* transfer = TransferOf(client);
    if (transfer == nullptr) return FTP_ERROR;
    transfer->verifyAlgorithm = dwAlgorithm;
    return 0;
}

QNFAPI INT FtpGetTransferVerification(HCLIENT hClient) {
    ClientUse use(hClient);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    const TransferState& transfer = TransferView(client);
    return transfer.verifyAlgorithm == FTP_HASH_NONE ? FTP_VERIFY_NONE
                                                     : static_cast<INT>(transfer.lastVerify);
}

}  // extern "C"
