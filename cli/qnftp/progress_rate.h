// The rate and time left of a transfer, from the time that really passed. The clock is the
// caller's, so that the figures can be checked against made-up times.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace qnftp {

class RateMeter {
  public:
    using Clock = std::chrono::steady_clock;

    explicit RateMeter(Clock::time_point start) { Restart(start); }

    // A new transfer from `start`, with nothing moved yet.
    void Restart(Clock::time_point start);
    // `moved`: the bytes this transfer has moved by `now` (never fewer than before).
    void Note(Clock::time_point now, std::uint64_t moved);

    // Bytes a second over the last few seconds, for the bar and the time left; 0 while too
    // little time has passed to tell.
    std::uint64_t Recent(Clock::time_point now) const;
    // Bytes a second over the whole transfer, for its summary; 0 only when no time passed.
    std::uint64_t Average(Clock::time_point now) const;
    double Seconds(Clock::time_point now) const;
    std::uint64_t moved() const { return moved_; }

  private:
    Clock::time_point start_;
    std::uint64_t moved_ = 0;
    // (time, bytes moved) of recent notes, oldest first, the start among them at first.
    std::deque<std::pair<Clock::time_point, std::uint64_t>> samples_;
};

// Whole seconds still needed for `total` at `rate`, rounded up; nothing when the length or
// the rate is not known, or more than `total` has already come.
std::optional<std::uint64_t> SecondsLeft(std::uint64_t done, std::uint64_t total,
                                         std::uint64_t rate);

// bytes / seconds as bytes a second; 0 when no time passed.
std::uint64_t BytesPerSecond(std::uint64_t bytes, double seconds);

}  // namespace qnftp
