// How one file is cut into ranges for several connections, and how the
// ranges move between them: taken, read, joined, split when a connection is
// free early, given back when one fails. Safe to share between threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace qnf {

struct Span {
    std::uint64_t start;
    std::uint64_t end;  // one past the last byte
    bool operator==(const Span&) const = default;
};

class RangePlan {
  public:
    // Split points fall on multiples of this, so that writes stay aligned.
    static constexpr std::uint64_t kAlign = 64 * 1024;

    // `size` bytes, less the spans already `done`, cut into about `pieces`
    // ranges; no range is split below `minimum` bytes.
    RangePlan(std::uint64_t size, unsigned pieces, std::uint64_t minimum,
              const std::vector<Span>& done = {});

    struct Claim {
        int id;
        std::uint64_t start;  // where reading begins (the REST offset)
        std::uint64_t end;
    };
    // A range for a free connection: the lowest one nobody holds, else the
    // upper half of the held range with most left, when both halves keep at
    // least the minimum. Nothing when neither is there.
    std::optional<Claim> Take();

    // Before a read: how much of `want` may be read at the range's position
    // now; 0 once the range is at its end. Those bytes can no longer be split
    // off.
    std::uint64_t Reserve(int id, std::uint64_t want);
    // After a read: `bytes` at the range's position are in the file.
    void Advance(int id, std::uint64_t bytes);
    // At the range's end: when the next range starts exactly there and
    // nobody holds it, it becomes part of this one, and the stream just goes
    // on; returns the new end. Otherwise the range is finished and its end
    // is returned unchanged.
    std::uint64_t Continue(int id);
    // The connection of the range failed: what it had not read goes back to
    // be taken again. False when that part has failed too often.
    bool GiveBack(int id);
    // The connection lets the range go without a failure (the download is
    // ending, or this connection cannot fetch it).
    void Release(int id);

    bool Complete() const;
    std::uint64_t DoneBytes() const;
    std::vector<Span> Done() const;  // in order, adjacent spans merged
    std::uint64_t size() const { return size_; }

    static constexpr int kMaximumFailures = 3;

  private:
    struct Range {
        std::uint64_t start;     // first byte of the range as it was taken
        std::uint64_t position;  // bytes before it are in the file
        std::uint64_t reserved;  // bytes before it are read or being read
        std::uint64_t end;
        bool held;
        bool finished;
        int failures;
    };
    int LowestFree() const;

    mutable std::mutex mutex_;
    std::uint64_t size_;
    std::uint64_t minimum_;
    std::vector<Range> ranges_;
};

}  // namespace qnf
