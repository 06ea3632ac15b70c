// Verification of a file fetched in ranges over several connections: each
// run of bytes that one connection read in a row is hashed as it passes and
// checked against the server's digest of the same byte range, so that a bad
// run can be fetched again alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/local_digest.h"
#include "qnfcli32.h"
#include "transfers/range_plan.h"

namespace qnf {

struct CheckedRun {
    Span span;
    std::string hex;  // the local digest of its bytes
};

// The runs of one download; shared by its connections.
class RangeChecks {
  public:
    explicit RangeChecks(DWORD algorithm) : algorithm_(algorithm) {}
    DWORD algorithm() const { return algorithm_; }
    void Add(CheckedRun run);
    std::vector<CheckedRun> Take();

  private:
    DWORD algorithm_;
    std::mutex mutex_;
    std::vector<CheckedRun> runs_;
};

// The digest of one connection's run, from `start` on; recorded in `checks`
// when it ends, if any byte passed. Nothing at all without `checks`.
class RunDigest {
  public:
    RunDigest(RangeChecks* checks, std::uint64_t start);
    ~RunDigest();
    RunDigest(const RunDigest&) = delete;
    RunDigest& operator=(const RunDigest&) = delete;
    void Pass(const void* data, std::size_t size) {
        if (checks_ == nullptr) return;
        digest_.Update(data, size);
        end_ += size;
    }

  private:
    RangeChecks* checks_;
    std::uint64_t start_;
    std::uint64_t end_;
    platform::Digest digest_;
};

// The algorithm a download of the client should be checked with: none when
// verification is off, the type is not image, or the server has no digest of
// the chosen one. `wanted`: verification is on for it (the outcome is "not
// verified" when no algorithm is had). Records FTP_VERIFY_NONE as the
// outcome; keeps the last error.
DWORD RangeCheckAlgorithm(HCLIENT hClient, bool* wanted);

enum class RunsChecked { kMatched, kUnavailable, kBad };

// Asks the server (on `hClient`) for its digest of each run's range: kBad
// with the runs that differ in `bad`, kUnavailable when the server gives no
// range digest (the rest is then not asked). Keeps the last error.
RunsChecked CheckRuns(HCLIENT hClient, const char* remote, DWORD algorithm,
                      const std::vector<CheckedRun>& runs, std::vector<Span>* bad);

// What is done when only `bad` is left to fetch of a file of `size` bytes.
std::vector<Span> AllBut(const std::vector<Span>& bad, std::uint64_t size);

}  // namespace qnf
