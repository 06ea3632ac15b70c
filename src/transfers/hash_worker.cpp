#include "transfers/hash_worker.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

namespace qnf {
namespace {

// A hand-over wakes the threads once a megabyte or so, however small the
// transfer's reads are.
constexpr std::size_t kSmallestSlot = 1 << 20;
// One thread hashes its slots in turn: a few let the transfer read ahead.
constexpr std::size_t kSlotsOfOneThread = 4;
// With pieces on several threads, the piece being received gets ahead of
// its thread by a share of its length until the next piece's thread takes
// over; the ring holds that much.
constexpr std::size_t kRingBytes = 16 << 20;
// SHA-256 runs at about two thirds of loopback's speed on one core: three
// threads keep up with some to spare when the machine is busy.
constexpr std::size_t kMostThreads = 3;

}  // namespace

HashWorker::~HashWorker() {
    Stop();
}

bool HashWorker::Start(const char* name, std::size_t readSize, std::vector<std::uint64_t> cuts) {
    if (readSize == 0) return false;
    name_ = name;
    cuts_ = std::move(cuts);
    const std::size_t pieces = cuts_.size() + 1;
    pieces_.reset(new (std::nothrow) Piece[pieces]);
    if (!pieces_) return false;
    for (std::size_t i = 0; i < pieces; ++i)
        if (!pieces_[i].digest.Start(name)) return false;
    readSize_ = readSize;
    slotSize_ = std::max(kSmallestSlot, 2 * readSize);
    threadCount_ = std::min(pieces, kMostThreads);
    slots_.resize(threadCount_ == 1 ? kSlotsOfOneThread
                                    : std::max(kSlotsOfOneThread, kRingBytes / slotSize_));
    for (Slot& slot : slots_) {
        slot.bytes.reset(new (std::nothrow) char[slotSize_]);
        if (!slot.bytes) return false;
    }
    filling_ = 0;
    slots_[0].busy = true;
    try {
        for (std::size_t i = 0; i < threadCount_; ++i)
            threads_.emplace_back(&HashWorker::Run, this, i);
    } catch (const std::system_error&) {
        Stop();
        return false;
    }
    return true;
}

char* HashWorker::Space() {
    if (slotSize_ - slots_[filling_].count < readSize_) HandOver(false);
    Slot& slot = slots_[filling_];
    return slot.bytes.get() + slot.count;
}

void HashWorker::Filled(std::size_t count) {
    slots_[filling_].count += count;
    received_ += count;
    // A read that passed a cut: the slot ends its piece at the cut, and the
    // bytes after it move to a slot of the next piece. The slot began before
    // the cut, so it keeps at least one byte.
    while (piece_ < cuts_.size() && received_ >= cuts_[piece_]) {
        const std::size_t over = static_cast<std::size_t>(received_ - cuts_[piece_]);
        Slot& ended = slots_[filling_];
        ended.count -= over;
        const char* tail = ended.bytes.get() + ended.count;
        HandOver(true);
        // The ended slot may be hashed already and be the one taken again;
        // its bytes stay where they are until it is filled.
        Slot& next = slots_[filling_];
        std::memmove(next.bytes.get(), tail, over);
        next.count = over;
    }
}

void HashWorker::HandOver(bool endsPiece) {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& slot = slots_[filling_];
    if (slot.count == 0 && !endsPiece) return;
    slot.endsPiece = endsPiece;
    full_.push_back(filling_);
    changed_.notify_all();
    if (endsPiece) ++piece_;
    filling_ = -1;
    for (;;) {
        for (std::size_t i = 0; i < slots_.size() && filling_ == -1; ++i)
            if (!slots_[i].busy) filling_ = static_cast<int>(i);
        if (filling_ != -1) break;
        changed_.wait(lock);
    }
    Slot& next = slots_[filling_];
    next.busy = true;
    next.count = 0;
    next.piece = piece_;
    next.endsPiece = false;
}

void HashWorker::Run(std::size_t thread) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Its pieces' slots in the order they came: a piece is only ever
        // hashed by this thread, so its bytes pass in order.
        auto mine = std::find_if(full_.begin(), full_.end(),
                                 [&](int i) { return slots_[i].piece % threadCount_ == thread; });
        if (mine == full_.end()) {
            if (ending_) return;  // all that was handed over is hashed
            changed_.wait(lock);
            continue;
        }
        Slot& slot = slots_[*mine];
        full_.erase(mine);
        lock.unlock();
        Piece& piece = pieces_[slot.piece];
        piece.digest.Update(slot.bytes.get(), slot.count);
        if (slot.endsPiece) {
            piece.hex = piece.digest.FinishHex();
            piece.ended = true;
        }
        lock.lock();
        slot.busy = false;
        changed_.notify_all();
    }
}

void HashWorker::Stop() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ending_ = true;
        changed_.notify_all();
    }
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
}

std::string HashWorker::FinishHex() {
    std::vector<std::string> pieces = FinishHexes();
    return pieces.size() == 1 ? pieces[0] : std::string();
}

std::vector<std::string> HashWorker::FinishHexes() {
    if (started()) {
        std::lock_guard<std::mutex> guard(mutex_);
        if (slots_[filling_].count > 0) {
            full_.push_back(filling_);
            changed_.notify_all();
        }
    }
    Stop();
    if (!pieces_) return {std::string()};
    // Each piece that got bytes, and the first even without any; the last
    // may have ended before its cut.
    std::vector<std::string> hexes;
    for (std::size_t k = 0; k <= cuts_.size(); ++k) {
        if (k > 0 && received_ <= cuts_[k - 1]) break;
        Piece& piece = pieces_[k];
        hexes.push_back(piece.ended ? piece.hex : piece.digest.FinishHex());
    }
    return hexes;
}

}  // namespace qnf
