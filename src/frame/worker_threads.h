// Threads the library starts for itself (a transfer pool's workers). A pool
// released with its client lets its workers finish on their own, since they
// need the library lock that the release holds; the last FtpUninitialize and
// the library's unload wait for them, so that no worker still reads library
// state that is being torn down.
#pragma once

#include <chrono>

namespace qnf {

// Counts a worker in before its thread starts.
void WorkerStarted();
// The last thing a worker does: it touches no library state after it.
void WorkerEnded();
// Waits until every worker has ended, at most `bound`; false if some were
// still running. Never call it while holding the library lock.
bool WaitForWorkers(std::chrono::milliseconds bound);

}  // namespace qnf
