// The extra sessions of one client, each owned and run by a worker thread of
// its own: the client's thread hands jobs out and waits for them, the
// workers open their sessions when a job first needs them and close them
// when the pool goes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/winsock.h"
#include "qnfcli32.h"
#include "transfers/extra_session.h"

namespace qnf {

// What a job can do besides using its session.
class WorkerContext {
  public:
    virtual ~WorkerContext() = default;
    // The data connection the job is reading or writing now, so that Stop()
    // can wake it; -1 before the job closes it.
    virtual void Publish(SOCKET dataSocket) = 0;
};

class SessionPool {
  public:
    using Job = std::function<void(HCLIENT session, WorkerContext& context)>;

    SessionPool() = default;
    ~SessionPool();  // Close(false)
    SessionPool(const SessionPool&) = delete;
    SessionPool& operator=(const SessionPool&) = delete;

    // Runs `job` on `count` workers (threads made as needed), each once its
    // session is open and in line with `snapshot`. Returns at once. A worker
    // whose session the server refuses runs nothing and counts as refused.
    void Start(std::shared_ptr<const SessionSnapshot> snapshot, unsigned count, Job job);
    // Waits up to `milliseconds` for every started job; true when none runs.
    bool WaitForJobs(int milliseconds);
    // Of the workers of the last Start: how many could not open a session.
    unsigned Refused() const;
    // Sessions open now.
    unsigned Sessions() const;
    // Shuts the data connections the jobs published, so that reads and
    // writes blocked on them end now.
    void Interrupt();

    // Every worker closes its session (QUIT) and ends; with `wait`, this
    // returns when they have. Without, the workers finish on their own (for
    // a caller that holds the library lock, which the workers need).
    void Close(bool wait);

    static constexpr unsigned kMaximumWorkers = FTP_MAX_TRANSFER_CONNECTIONS - 1;

  private:
    struct Cell;
    struct Shared;
    static void Run(std::shared_ptr<Shared> shared, Cell* cell);

    std::shared_ptr<Shared> shared_;
    std::vector<std::thread> threads_;
};

}  // namespace qnf
