#include "transfers/session_pool.h"

#include <chrono>

#include "control/control_state.h"
#include "control/protocol.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/worker_threads.h"
#include "net/sockets.h"

namespace qnf {
namespace {

// Sessions that start at the same moment make some servers back off (proftpd's
// new session processes take one lock in turn, and one that finds it taken
// sleeps 400 ms), so the workers connect one greeting after another. A server
// slow to greet holds the next worker up no longer than this.
constexpr std::chrono::milliseconds kOpeningTurn{1000};

}  // namespace

struct SessionPool::Cell : WorkerContext {
    Shared* shared = nullptr;
    Job job;
    std::shared_ptr<const SessionSnapshot> snapshot;
    SOCKET published = -1;
    bool hasSession = false;
    void Publish(SOCKET dataSocket) override;
};

struct SessionPool::Shared {
    std::mutex mutex;
    bool opening = false;  // a worker is between its connect and the server's greeting
    std::condition_variable changed;
    bool closing = false;
    unsigned running = 0;
    unsigned refused = 0;
    std::vector<std::unique_ptr<Cell>> cells;
};

void SessionPool::Cell::Publish(SOCKET dataSocket) {
    std::lock_guard<std::mutex> guard(shared->mutex);
    published = dataSocket;
}

SessionPool::~SessionPool() {
    Close(false);
}

void SessionPool::Start(std::shared_ptr<const SessionSnapshot> snapshot, unsigned count, Job job) {
    if (!shared_) shared_ = std::make_shared<Shared>();
    std::lock_guard<std::mutex> guard(shared_->mutex);
    if (count > kMaximumWorkers) count = kMaximumWorkers;
    while (shared_->cells.size() < count) {
        auto cell = std::make_unique<Cell>();
        cell->shared = shared_.get();
        Cell* raw = cell.get();
        shared_->cells.push_back(std::move(cell));
        WorkerStarted();
        threads_.emplace_back(Run, shared_, raw);
    }
    shared_->refused = 0;
    // Workers with an open session first: a smaller job asks no new login.
    std::vector<Cell*> order;
    for (const auto& cell : shared_->cells)
        if (cell->hasSession) order.push_back(cell.get());
    for (const auto& cell : shared_->cells)
        if (!cell->hasSession) order.push_back(cell.get());
    for (unsigned i = 0; i < count; ++i) {
        Cell& cell = *order[i];
        cell.job = job;
        cell.snapshot = snapshot;
        ++shared_->running;
    }
    shared_->changed.notify_all();
}

bool SessionPool::WaitForJobs(int milliseconds) {
    if (!shared_) return true;
    std::unique_lock<std::mutex> lock(shared_->mutex);
    return shared_->changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                     [&] { return shared_->running == 0; });
}

unsigned SessionPool::Refused() const {
    if (!shared_) return 0;
    std::lock_guard<std::mutex> guard(shared_->mutex);
    return shared_->refused;
}

unsigned SessionPool::Sessions() const {
    if (!shared_) return 0;
    std::lock_guard<std::mutex> guard(shared_->mutex);
    unsigned open = 0;
    for (const auto& cell : shared_->cells) open += cell->hasSession ? 1 : 0;
    return open;
}

void SessionPool::Interrupt() {
    if (!shared_) return;
    std::lock_guard<std::mutex> guard(shared_->mutex);
    // The socket stays open until its job takes it back under this lock, so
    // the number cannot have been reused meanwhile.
    for (const auto& cell : shared_->cells)
        if (cell->published != -1) net::shutdown(cell->published, ws::SD_BOTH);
}

void SessionPool::Close(bool wait) {
    if (shared_) {
        std::lock_guard<std::mutex> guard(shared_->mutex);
        shared_->closing = true;
        shared_->changed.notify_all();
    }
    for (std::thread& thread : threads_) {
        if (wait)
            thread.join();
        else
            thread.detach();
    }
    threads_.clear();
    shared_.reset();
}

void SessionPool::Run(std::shared_ptr<Shared> shared, Cell* cell) {
    HCLIENT session = INVALID_CLIENT;
    SessionLine line;
    std::unique_lock<std::mutex> lock(shared->mutex);
    for (;;) {
        shared->changed.wait(lock, [&] { return shared->closing || cell->job != nullptr; });
        if (shared->closing) break;
        Job job = std::move(cell->job);
        cell->job = nullptr;
        std::shared_ptr<const SessionSnapshot> snapshot = std::move(cell->snapshot);
        lock.unlock();

        bool ready = false;
        {
            ClientUse use(session);
            if (session != INVALID_CLIENT && GetClientRecord(session) != nullptr)
                ready = AlignExtraSession(session, *snapshot, &line);
            if (!ready && session != INVALID_CLIENT && GetClientRecord(session) != nullptr)
                Disconnect(session);
        }
        if (!ready) {
            line = SessionLine{};
            bool turn = false;
            {
                std::unique_lock<std::mutex> waiting(shared->mutex);
                turn = shared->changed.wait_for(waiting, kOpeningTurn,
                                                [&] { return !shared->opening; });
                if (turn) shared->opening = true;
            }
            auto greeted = [&] {
                if (!turn) return;
                turn = false;
                {
                    std::lock_guard<std::mutex> guard(shared->mutex);
                    shared->opening = false;
                }
                shared->changed.notify_all();
            };
            session = OpenExtraSession(*snapshot, &line, greeted);
            greeted();  // when the server never did
            ready = session != INVALID_CLIENT;
        }
        if (ready) {
            ClientUse use(session);
            job(session, *cell);
        }
        bool open = session != INVALID_CLIENT && GetClientRecord(session) != nullptr;
        job = nullptr;
        snapshot.reset();

        lock.lock();
        cell->published = -1;
        cell->hasSession = open;
        if (!ready) ++shared->refused;
        --shared->running;
        shared->changed.notify_all();
    }
    lock.unlock();
    if (session != INVALID_CLIENT && GetClientRecord(session) != nullptr) {
        ClientUse use(session);
        // The client may be gone by now, and with it what its log writes to: the goodbye
        // of a session is not logged.
        if (FtpClient* record = GetClientRecord(session); record != nullptr && record->controlPart)
            record->controlPart->protocolLog = nullptr;
        Disconnect(session);
    }
    WorkerEnded();
}

}  // namespace qnf
