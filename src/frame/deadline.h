// A time limit counted from a client's time-out, and what a time-out of 0
// stands for, said once for every place that reads one.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

namespace qnf {

// The time-out a client starts with, and what 0 stands for where it must not
// mean waiting for ever.
constexpr std::uint32_t kDefaultTimeout = 60;

// What a time-out of 0 means where it is read.
enum class ZeroMeans {
    kDefaultTimeout,  // the default, kDefaultTimeout seconds
    kNoLimit,         // as long as it takes
};

// The seconds a time-out stands for; 0 only where it means no limit.
constexpr std::uint32_t TimeoutSeconds(std::uint32_t timeout, ZeroMeans zero) {
    return timeout == 0 && zero == ZeroMeans::kDefaultTimeout ? kDefaultTimeout : timeout;
}

// A limit that starts when it is made. The millisecond tick wraps around, so
// only the time since the start is compared, never two ticks.
class Deadline {
  public:
    // `timeout` seconds from now (0 as `zero` says), or `times` that much.
    static Deadline FromTimeout(std::uint32_t timeout, ZeroMeans zero, std::uint32_t times = 1) {
        return Deadline(std::uint64_t{TimeoutSeconds(timeout, zero)} * 1000 * times,
                        platform::TickCount());
    }

    // `limitMs` from the tick `start`; a limit of 0 never passes.
    constexpr Deadline(std::uint64_t limitMs, std::uint32_t start)
        : limitMs_(limitMs), start_(start) {}

    constexpr std::uint64_t LimitMs() const { return limitMs_; }
    constexpr bool Limited() const { return limitMs_ != 0; }
    bool Expired() const { return ExpiredAt(platform::TickCount()); }
    // Whole seconds left, a started second counting as one; 0 once passed.
    // Only for a limited deadline.
    std::uint32_t RemainingSeconds() const { return RemainingSecondsAt(platform::TickCount()); }

    constexpr bool ExpiredAt(std::uint32_t now) const {
        return Limited() && std::uint32_t(now - start_) >= limitMs_;
    }
    constexpr std::uint32_t RemainingSecondsAt(std::uint32_t now) const {
        std::uint32_t spent = now - start_;
        return spent >= limitMs_ ? 0 : static_cast<std::uint32_t>((limitMs_ - spent + 999) / 1000);
    }

  private:
    std::uint64_t limitMs_;
    std::uint32_t start_;
};

}  // namespace qnf
