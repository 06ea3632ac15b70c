#include "frame/worker_threads.h"

#include <condition_variable>
#include <mutex>

namespace qnf {
namespace {

struct Workers {
    std::mutex mutex;
    std::condition_variable ended;
    unsigned running = 0;
};

// Never destroyed: a worker may end during static destruction.
Workers& AllWorkers() {
    static Workers* workers = new Workers;
    return *workers;
}

}  // namespace

void WorkerStarted() {
    Workers& workers = AllWorkers();
    std::lock_guard<std::mutex> guard(workers.mutex);
    ++workers.running;
}

void WorkerEnded() {
    Workers& workers = AllWorkers();
    std::lock_guard<std::mutex> guard(workers.mutex);
    if (--workers.running == 0) workers.ended.notify_all();
}

bool WaitForWorkers(std::chrono::milliseconds bound) {
    Workers& workers = AllWorkers();
    std::unique_lock<std::mutex> lock(workers.mutex);
    return workers.ended.wait_for(lock, bound, [&] { return workers.running == 0; });
}

}  // namespace qnf
