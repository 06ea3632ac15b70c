#include "transfers/range_checks.h"

#include <algorithm>

#include "control/file_hash.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/keep_last_error.h"
#include "transfers/transfer_state.h"
#include "transfers/verify.h"

namespace qnf {

void RangeChecks::Add(CheckedRun run) {
    std::lock_guard<std::mutex> guard(mutex_);
    runs_.push_back(std::move(run));
}

std::vector<CheckedRun> RangeChecks::Take() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<CheckedRun> runs = std::move(runs_);
    runs_.clear();
    return runs;
}

RunDigest::RunDigest(RangeChecks* checks, std::uint64_t start)
    : checks_(checks), start_(start), end_(start) {
    if (checks_ != nullptr && !digest_.Start(LocalDigestName(checks_->algorithm())))
        checks_ = nullptr;
}

RunDigest::~RunDigest() {
    if (checks_ == nullptr || end_ == start_) return;
    checks_->Add({{start_, end_}, digest_.FinishHex()});
}

DWORD RangeCheckAlgorithm(HCLIENT hClient, bool* wanted) {
    KeepLastError keep;
    *wanted = false;
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_HASH_NONE;
    RecordVerifyOutcome(hClient, FTP_VERIFY_NONE);
    DWORD asked = TransferView(client).verifyAlgorithm;
    if (asked == FTP_HASH_NONE || client->fileType != FILE_TYPE_IMAGE) return FTP_HASH_NONE;
    *wanted = true;
    return ChooseVerifyAlgorithm(hClient, asked);
}

RunsChecked CheckRuns(HCLIENT hClient, const char* remote, DWORD algorithm,
                      const std::vector<CheckedRun>& runs, std::vector<Span>* bad) {
    KeepLastError keep;
    bad->clear();
    for (const CheckedRun& run : runs) {
        std::string server;
        if (QueryFileHash(hClient, remote, algorithm, run.span.start, run.span.end, &server) ==
            FTP_ERROR)
            return RunsChecked::kUnavailable;
        if (server != run.hex || run.hex.empty()) bad->push_back(run.span);
    }
    return bad->empty() ? RunsChecked::kMatched : RunsChecked::kBad;
}

std::vector<Span> AllBut(const std::vector<Span>& bad, std::uint64_t size) {
    std::vector<Span> sorted = bad;
    std::sort(sorted.begin(), sorted.end(),
              [](const Span& a, const Span& b) { return a.start < b.start; });
    std::vector<Span> done;
    std::uint64_t at = 0;
    for (const Span& span : sorted) {
        if (span.start > at) done.push_back({at, span.start});
        at = std::max(at, span.end);
    }
    if (at < size) done.push_back({at, size});
    return done;
}

}  // namespace qnf
