#include "transfers/hash_worker.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace qnf {
namespace {

// A hand-over wakes the worker once a megabyte or so, however small the
// transfer's reads are.
constexpr std::size_t kSmallestSlot = 1 << 20;

}  // namespace

HashWorker::~HashWorker() {
    Stop();
}

bool HashWorker::Start(const char* name, std::size_t readSize, std::vector<std::uint64_t> cuts) {
    if (readSize == 0 || !digest_.Start(name)) return false;
    name_ = name;
    cuts_ = std::move(cuts);
    readSize_ = readSize;
    slotSize_ = std::max(kSmallestSlot, 2 * readSize);
    for (Slot& slot : slots_) {
        slot.bytes.reset(new (std::nothrow) char[slotSize_]);
        if (!slot.bytes) return false;
    }
    try {
        thread_ = std::thread(&HashWorker::Run, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

char* HashWorker::Space() {
    Slot& slot = slots_[filling_];
    if (slotSize_ - slot.count < readSize_) {
        HandOver();
        Slot& next = slots_[filling_];
        return next.bytes.get() + next.count;
    }
    return slot.bytes.get() + slot.count;
}

void HashWorker::Filled(std::size_t count) {
    slots_[filling_].count += count;
}

void HashWorker::HandOver() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (slots_[filling_].count > 0) {
        slots_[filling_].full = true;
        changed_.notify_all();
        filling_ = (filling_ + 1) % kSlots;
    }
    // The worker hashes the slots in turn, so the next one is free once it
    // has been hashed.
    changed_.wait(lock, [&] { return !slots_[filling_].full; });
    slots_[filling_].count = 0;
}

void HashWorker::Run() {
    int next = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return slots_[next].full || ending_; });
        if (!slots_[next].full) return;  // ending, and all is hashed
        Slot& slot = slots_[next];
        lock.unlock();
        Hash(slot.bytes.get(), slot.count);
        lock.lock();
        slot.full = false;
        changed_.notify_all();
        next = (next + 1) % kSlots;
    }
}

void HashWorker::Hash(const char* bytes, std::size_t count) {
    while (count > 0) {
        std::size_t part = count;
        if (nextCut_ < cuts_.size() && cuts_[nextCut_] - hashed_ < part)
            part = static_cast<std::size_t>(cuts_[nextCut_] - hashed_);
        digest_.Update(bytes, part);
        bytes += part;
        count -= part;
        hashed_ += part;
        if (nextCut_ < cuts_.size() && hashed_ == cuts_[nextCut_]) {
            ++nextCut_;
            pieces_.push_back(digest_.FinishHex());
            if (!digest_.Start(name_)) pieces_.push_back({});  // a failed piece never matches
        }
    }
}

void HashWorker::Stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ending_ = true;
        changed_.notify_all();
    }
    thread_.join();
}

std::string HashWorker::FinishHex() {
    std::vector<std::string> pieces = FinishHexes();
    return pieces.size() == 1 ? pieces[0] : std::string();
}

std::vector<std::string> HashWorker::FinishHexes() {
    if (thread_.joinable() && slots_[filling_].count > 0) {
        std::lock_guard<std::mutex> guard(mutex_);
        slots_[filling_].full = true;
        changed_.notify_all();
    }
    Stop();
    std::vector<std::string> pieces = std::move(pieces_);
    // The bytes after the last cut passed; nothing more when they ended at a cut.
    if (hashed_ == 0 || nextCut_ == 0 || hashed_ > cuts_[nextCut_ - 1])
        pieces.push_back(digest_.FinishHex());
    return pieces;
}

}  // namespace qnf
