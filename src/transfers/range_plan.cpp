#include "transfers/range_plan.h"

#include <algorithm>

namespace qnf {

RangePlan::RangePlan(std::uint64_t size, unsigned pieces, std::uint64_t minimum,
                     const std::vector<Span>& done)
    : size_(size), minimum_(minimum < 1 ? 1 : minimum) {
    std::vector<Span> sorted = done;
    std::sort(sorted.begin(), sorted.end(),
              [](const Span& a, const Span& b) { return a.start < b.start; });
    std::vector<Span> gaps;
    std::uint64_t at = 0;
    for (const Span& span : sorted) {
        std::uint64_t start = std::min(span.start, size);
        std::uint64_t end = std::min(span.end, size);
        if (end <= at) continue;
        if (start > at) gaps.push_back({at, start});
        std::uint64_t from = std::max(at, start);
        // What was done stays as a finished range of its own.
        ranges_.push_back({from, end, end, end, false, true, 0});
        at = end;
    }
    if (at < size) gaps.push_back({at, size});

    std::uint64_t open = 0;
    for (const Span& gap : gaps) open += gap.end - gap.start;
    if (pieces < 1) pieces = 1;
    // Each gap gets its share of the pieces, cut evenly on aligned points.
    for (const Span& gap : gaps) {
        std::uint64_t length = gap.end - gap.start;
        std::uint64_t count = (length * pieces + open / 2) / open;
        count = std::clamp<std::uint64_t>(count, 1, std::max<std::uint64_t>(1, length / minimum_));
        std::uint64_t from = gap.start;
        for (std::uint64_t k = 1; k <= count; ++k) {
            std::uint64_t to = k == count ? gap.end : gap.start + length * k / count;
            if (k != count) {
                std::uint64_t aligned = to / kAlign * kAlign;
                if (aligned > from) to = aligned;
            }
            ranges_.push_back({from, from, from, to, false, false, 0});
            from = to;
        }
    }
    std::sort(ranges_.begin(), ranges_.end(),
              [](const Range& a, const Range& b) { return a.start < b.start; });
}

int RangePlan::LowestFree() const {
    int found = -1;
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
        const Range& r = ranges_[i];
        if (r.held || r.finished || r.position >= r.end) continue;
        if (found < 0 || r.position < ranges_[static_cast<std::size_t>(found)].position)
            found = static_cast<int>(i);
    }
    return found;
}

std::optional<RangePlan::Claim> RangePlan::Take() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (int i = LowestFree(); i >= 0) {
        Range& r = ranges_[static_cast<std::size_t>(i)];
        r.held = true;
        r.reserved = r.position;
        return Claim{i, r.position, r.end};
    }
    Range* victim = nullptr;
    for (Range& r : ranges_)
        if (r.held && !r.finished &&
            (victim == nullptr || r.end - r.reserved > victim->end - victim->reserved))
            victim = &r;
    if (victim == nullptr) return std::nullopt;
    std::uint64_t left = victim->end - victim->reserved;
    if (left < 2 * minimum_) return std::nullopt;
    std::uint64_t cut = (victim->reserved + left / 2) / kAlign * kAlign;
    if (cut <= victim->reserved || victim->end - cut < minimum_) cut = victim->reserved + left / 2;
    Range upper{cut, cut, cut, victim->end, true, false, 0};
    victim->end = cut;
    ranges_.push_back(upper);
    return Claim{static_cast<int>(ranges_.size() - 1), cut, upper.end};
}

std::uint64_t RangePlan::Reserve(int id, std::uint64_t want) {
    std::lock_guard<std::mutex> guard(mutex_);
    Range& r = ranges_[static_cast<std::size_t>(id)];
    std::uint64_t granted = std::min(want, r.end - r.position);
    r.reserved = r.position + granted;
    return granted;
}

void RangePlan::Advance(int id, std::uint64_t bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    Range& r = ranges_[static_cast<std::size_t>(id)];
    r.position = std::min(r.end, r.position + bytes);
    r.reserved = std::max(r.reserved, r.position);
}

std::uint64_t RangePlan::Continue(int id) {
    std::lock_guard<std::mutex> guard(mutex_);
    Range& r = ranges_[static_cast<std::size_t>(id)];
    for (Range& next : ranges_) {
        if (&next == &r || next.held || next.finished || next.position != r.end) continue;
        if (next.position >= next.end) continue;
        r.end = next.end;
        next.end = next.position;
        next.finished = true;
        return r.end;
    }
    r.finished = true;
    r.held = false;
    return r.end;
}

bool RangePlan::GiveBack(int id) {
    std::lock_guard<std::mutex> guard(mutex_);
    Range& r = ranges_[static_cast<std::size_t>(id)];
    r.held = false;
    r.reserved = r.position;
    if (r.position >= r.end) {
        r.finished = true;
        return true;
    }
    return ++r.failures <= kMaximumFailures;
}

void RangePlan::Release(int id) {
    std::lock_guard<std::mutex> guard(mutex_);
    Range& r = ranges_[static_cast<std::size_t>(id)];
    r.held = false;
    r.reserved = r.position;
    if (r.position >= r.end) r.finished = true;
}

bool RangePlan::Complete() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return std::all_of(ranges_.begin(), ranges_.end(),
                       [](const Range& r) { return r.position >= r.end; });
}

std::uint64_t RangePlan::DoneBytes() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::uint64_t total = 0;
    for (const Range& r : ranges_) total += r.position - r.start;
    return total;
}

std::vector<Span> RangePlan::Done() const {
    std::vector<Span> spans;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const Range& r : ranges_)
            if (r.position > r.start) spans.push_back({r.start, r.position});
    }
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.start < b.start; });
    std::vector<Span> merged;
    for (const Span& s : spans) {
        if (!merged.empty() && merged.back().end >= s.start)
            merged.back().end = std::max(merged.back().end, s.end);
        else
            merged.push_back(s);
    }
    return merged;
}

}  // namespace qnf
