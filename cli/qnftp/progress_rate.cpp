#include "progress_rate.h"

namespace qnftp {
namespace {

// The recent rate looks this far back: long enough to smooth the bursts of a link, short
// enough that the time left follows a change of speed.
constexpr auto kWindow = std::chrono::seconds(5);
// Less than this tells nothing about the rate: the first blocks come from buffers.
constexpr auto kShortest = std::chrono::milliseconds(100);

double SecondsBetween(RateMeter::Clock::time_point from, RateMeter::Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

void RateMeter::Restart(Clock::time_point start) {
    start_ = start;
    moved_ = 0;
    samples_.clear();
    samples_.emplace_back(start, 0);
}

void RateMeter::Note(Clock::time_point now, std::uint64_t moved) {
    if (moved < moved_ || now < samples_.back().first) return;
    moved_ = moved;
    samples_.emplace_back(now, moved);
    // Keep one note older than the window, so that the window is always spanned.
    while (samples_.size() > 2 && now - samples_[1].first >= kWindow) samples_.pop_front();
}

std::uint64_t RateMeter::Recent(Clock::time_point now) const {
    const auto& [since, then] = samples_.front();
    if (now - since < kShortest) return 0;
    return BytesPerSecond(moved_ - then, SecondsBetween(since, now));
}

std::uint64_t RateMeter::Average(Clock::time_point now) const {
    return BytesPerSecond(moved_, Seconds(now));
}

double RateMeter::Seconds(Clock::time_point now) const {
    return now > start_ ? SecondsBetween(start_, now) : 0.0;
}

std::optional<std::uint64_t> SecondsLeft(std::uint64_t done, std::uint64_t total,
                                         std::uint64_t rate) {
    if (total == 0 || rate == 0 || done > total) return std::nullopt;
    return (total - done + rate - 1) / rate;
}

std::uint64_t BytesPerSecond(std::uint64_t bytes, double seconds) {
    if (seconds <= 0) return 0;
    return static_cast<std::uint64_t>(static_cast<double>(bytes) / seconds);
}

}  // namespace qnftp
