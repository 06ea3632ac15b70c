// Verification of whole-file transfers, and FtpSetTransferVerification /
// FtpGetTransferVerification.
#include "transfers/verify.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "control/control_state.h"
#include "control/file_hash.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/keep_last_error.h"
#include "transfers/extra_session.h"
#include "transfers/pool_use.h"
#include "transfers/range_plan.h"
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
// A large download's digest is asked on this many sessions, in ranges of
// about kRangeLength (and no fewer ranges than sessions): the local digests
// of the ranges are hashed on several threads, each range's on one, and a
// thread's range must end soon after the next range's bytes start coming.
constexpr unsigned kEarlySessions = 4;
constexpr std::uint64_t kRangeLength = 32 << 20;
constexpr std::uint64_t kRangeAlign = 1 << 20;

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

// The server's digests asked on extra sessions while a download runs: of
// the whole file (one range), or of ranges, each session asking the next
// range not yet taken.
struct EarlyDigest {
    std::mutex mutex;
    std::vector<Span> ranges;
    std::size_t next = 0;
    std::vector<std::string> hex;   // per range; empty: not answered
    bool hashIgnoresRange = false;  // what the sessions know of the server
    unsigned sessions = 1;          // asked for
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
                             std::uint32_t readSize, const char* early) {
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
    std::vector<std::uint64_t> cuts;
    if (early != nullptr && length >= kEarlyLength) cuts = AskEarly(hClient, early, length);
    if (length >= kWorkerLength && worker_.Start(name, readSize, cuts)) return;
    // Hashed here, as one piece: ranges asked early cannot be compared.
    if (!cuts.empty()) early_.reset();
    if (!digest_.Start(name)) algorithm_ = FTP_HASH_NONE;
}

std::vector<std::uint64_t> TransferVerifier::AskEarly(HCLIENT hClient, const char* remote,
                                                      std::uint64_t length) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr || !client->loggedIn) return {};
    const TransferState& transfer = TransferView(client);
    if (transfer.extraSession || transfer.poolInUse || transfer.sessionCap == 1) return {};
    const bool ranged = ServerHasRangeDigest(hClient, algorithm_);
    std::shared_ptr<const SessionSnapshot> snapshot = TakeSnapshot(hClient);
    if (snapshot == nullptr || (client = GetClientRecord(hClient)) == nullptr) return {};
    SessionPool* pool = PoolOf(client);
    if (pool == nullptr) return {};
    auto early = std::make_shared<EarlyDigest>();
    early->hashIgnoresRange = ControlView(client).hashIgnoresRange != 0;
    std::vector<std::uint64_t> cuts;
    unsigned sessions = 1;
    if (ranged) {
        // Each session's server process reads and hashes its range at once.
        sessions = kEarlySessions;
        if (transfer.sessionCap > 1) sessions = std::min(sessions, transfer.sessionCap - 1);
        const std::uint64_t ranges = std::max<std::uint64_t>(kEarlySessions, length / kRangeLength);
        for (std::uint64_t i = 1; i < ranges; ++i)
            cuts.push_back(length * i / ranges / kRangeAlign * kRangeAlign);
    }
    std::uint64_t from = 0;
    for (std::uint64_t cut : cuts) {
        early->ranges.push_back({from, cut});
        from = cut;
    }
    early->ranges.push_back({from, ranged ? length : 0});  // {0, 0}: the whole file
    early->sessions = sessions;
    early->hex.resize(early->ranges.size());
    std::string name = remote;
    DWORD algorithm = algorithm_;
    pool->Start(snapshot, sessions, [early, name, algorithm](HCLIENT session, WorkerContext&) {
        if (FtpClient* record = GetClientRecord(session)) {
            std::lock_guard<std::mutex> guard(early->mutex);
            if (ControlState* control = ControlOf(record))
                control->hashIgnoresRange |= early->hashIgnoresRange ? 1 : 0;
        }
        for (;;) {
            Span range;
            {
                std::lock_guard<std::mutex> guard(early->mutex);
                if (early->next >= early->ranges.size()) return;
                range = early->ranges[early->next++];
            }
            std::string hex;
            int answered =
                QueryFileHash(session, name.c_str(), algorithm, range.start, range.end, &hex, true);
            FtpClient* record = GetClientRecord(session);
            std::lock_guard<std::mutex> guard(early->mutex);
            if (record != nullptr && ControlView(record).hashIgnoresRange)
                early->hashIgnoresRange = true;
            if (answered == FTP_ERROR) return;
            for (std::size_t i = 0; i < early->ranges.size(); ++i)
                if (early->ranges[i] == range) early->hex[i] = std::move(hex);
        }
    });
    early_ = std::move(early);
    return cuts;
}

DWORD TransferVerifier::Confirm(HCLIENT hClient, const char* remote, const char* local) {
    std::string server, read;
    if (local == nullptr ||
        QueryFileHash(hClient, remote, algorithm_, 0, 0, &server) == FTP_ERROR ||
        !platform::DigestOfFile(local, LocalDigestName(algorithm_), &read)) {
        Record(hClient, FTP_VERIFY_UNAVAILABLE);
        return ERROR_FTP_NONE;
    }
    bool same = server == read;
    Record(hClient, same ? FTP_VERIFY_MATCHED : FTP_VERIFY_MISMATCH);
    return same ? ERROR_FTP_NONE : ERROR_FTP_DIGEST_MISMATCH;
}

DWORD TransferVerifier::Finish(HCLIENT hClient, const char* remote, const char* localFile) {
    if (!wanted_) return ERROR_FTP_NONE;
    KeepLastError keep;
    std::vector<std::string> local;
    if (worker_.started())
        local = worker_.FinishHexes();
    else
        local.push_back(digest_.FinishHex());
    std::vector<std::string> server;
    if (early_) {
        // The extra sessions were asked before the data came; by now the
        // server has mostly read the file.
        FtpClient* client = GetClientRecord(hClient);
        SessionPool* pool = client != nullptr ? TransferView(client).pool : nullptr;
        while (pool != nullptr && !pool->WaitForJobs(kWaitSliceMs)) {
            DispatchPendingMessages();
            if ((client = GetClientRecord(hClient)) == nullptr) return ERROR_FTP_NONE;
        }
        std::lock_guard<std::mutex> guard(early_->mutex);
        if (pool != nullptr && (client = GetClientRecord(hClient)) != nullptr) {
            NoteRefusals(client, early_->sessions, pool->Refused());
            if (early_->hashIgnoresRange)
                if (ControlState* control = ControlOf(client)) control->hashIgnoresRange = 1;
        }
        server = early_->hex;
    }
    if (server.size() > 1) {
        bool agree = local.size() == server.size();
        for (std::size_t i = 0; agree && i < local.size(); ++i)
            agree = !local[i].empty() && local[i] == server[i];
        if (!agree) return Confirm(hClient, remote, localFile);
        Record(hClient, FTP_VERIFY_MATCHED);
        return ERROR_FTP_NONE;
    }
    std::string whole = server.empty() ? std::string() : server[0];
    bool answered = !whole.empty();
    if (!local[0].empty() && !answered)
        answered = QueryFileHash(hClient, remote, algorithm_, 0, 0, &whole) != FTP_ERROR;
    if (local[0].empty() || !answered) {
        Record(hClient, FTP_VERIFY_UNAVAILABLE);
        return ERROR_FTP_NONE;
    }
    bool same = whole == local[0];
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
