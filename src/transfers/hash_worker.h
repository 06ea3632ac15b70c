// A local digest computed on threads of its own while a transfer runs. The
// transfer reads straight into the worker's buffers and hands each one over
// when it is full, so that hashing costs the transfer's thread nothing but
// that hand-over (and a wait when the threads have fallen a whole ring
// behind). With cuts, each piece between two cuts has a digest of its own,
// and the pieces are hashed on several threads at once: one thread hashes
// more slowly than loopback delivers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/local_digest.h"

namespace qnf {

class HashWorker {
  public:
    HashWorker() = default;
    ~HashWorker();  // stops the threads, if they still run
    HashWorker(const HashWorker&) = delete;
    HashWorker& operator=(const HashWorker&) = delete;

    // Starts the digest `name` (EVP) and the threads, with buffers that each
    // take at least two reads of `readSize`. With `cuts` (ascending offsets
    // above 0), a digest ends at each cut and the next begins there. False
    // when any of it cannot be had; the caller then hashes on its own thread.
    bool Start(const char* name, std::size_t readSize, std::vector<std::uint64_t> cuts = {});
    bool started() const { return !threads_.empty(); }

    // Where the next read of up to `readSize` bytes goes.
    char* Space();
    // `count` bytes were read into Space() and may be hashed.
    void Filled(std::size_t count);
    // Hashes what is left, ends the threads and gives the digest in
    // lower-case hex (empty on failure).
    std::string FinishHex();
    // The same with cuts: the digest of each piece, in order (fewer when the
    // bytes ended before a cut).
    std::vector<std::string> FinishHexes();

  private:
    struct Slot {
        std::unique_ptr<char[]> bytes;
        std::size_t count = 0;
        std::size_t piece = 0;   // the piece all its bytes belong to
        bool endsPiece = false;  // its last byte is the last of its piece
        bool busy = false;       // being filled, or handed over and not yet hashed
    };
    struct Piece {
        platform::Digest digest;
        std::string hex;     // once it ended
        bool ended = false;  // its last byte passed
    };
    void Run(std::size_t thread);
    void HandOver(bool endsPiece);  // the slot being filled goes to the threads
    void TakeSlot();                // a free slot to fill, waiting for one if need be
    void Stop();

    const char* name_ = nullptr;
    std::vector<std::uint64_t> cuts_;
    std::unique_ptr<Piece[]> pieces_;  // one more than the cuts
    std::uint64_t received_ = 0;       // bytes handed in; only the transfer's thread uses it
    std::size_t piece_ = 0;            // the piece being received
    std::size_t readSize_ = 0;
    std::size_t slotSize_ = 0;
    std::vector<Slot> slots_;
    int filling_ = -1;  // the slot the transfer reads into; only its thread uses it
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> full_;  // slots handed over, in the order they were
    bool ending_ = false;
    std::size_t threadCount_ = 1;
    std::vector<std::thread> threads_;  // piece k is hashed by thread k % threadCount_
};

}  // namespace qnf
