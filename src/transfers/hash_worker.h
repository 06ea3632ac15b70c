// A local digest computed on a thread of its own while a transfer runs. The
// transfer reads straight into the worker's buffers and hands each one over
// when it is full, so that hashing costs the transfer's thread nothing but
// that hand-over (and a wait when the worker has fallen a whole ring behind).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
    ~HashWorker();  // stops the thread, if it still runs
    HashWorker(const HashWorker&) = delete;
    HashWorker& operator=(const HashWorker&) = delete;

    // Starts the digest `name` (EVP) and the thread, with buffers that each
    // take at least two reads of `readSize`. With `cuts` (ascending offsets
    // above 0), a digest ends at each cut and the next begins there. False
    // when any of it cannot be had; the caller then hashes on its own thread.
    bool Start(const char* name, std::size_t readSize, std::vector<std::uint64_t> cuts = {});
    bool started() const { return thread_.joinable(); }

    // Where the next read of up to `readSize` bytes goes.
    char* Space();
    // `count` bytes were read into Space() and may be hashed.
    void Filled(std::size_t count);
    // Hashes what is left, ends the thread and gives the digest in lower-case
    // hex (empty on failure).
    std::string FinishHex();
    // The same with cuts: the digest of each piece, in order (fewer when the
    // bytes ended before a cut).
    std::vector<std::string> FinishHexes();

  private:
    static constexpr int kSlots = 4;
    struct Slot {
        std::unique_ptr<char[]> bytes;
        std::size_t count = 0;
        bool full = false;  // handed to the worker, not yet hashed
    };
    void Run();
    void HandOver();  // the slot being filled goes to the worker
    void Stop();

    void Hash(const char* bytes, std::size_t count);  // on the worker

    platform::Digest digest_;
    const char* name_ = nullptr;
    std::vector<std::uint64_t> cuts_;
    std::size_t nextCut_ = 0;
    std::uint64_t hashed_ = 0;
    std::vector<std::string> pieces_;  // the digests of the pieces before the last cut passed
    std::size_t readSize_ = 0;
    std::size_t slotSize_ = 0;
    Slot slots_[kSlots];
    int filling_ = 0;  // the slot the transfer reads into; only its thread uses it
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace qnf
