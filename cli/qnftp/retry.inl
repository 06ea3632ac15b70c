// WithRetries, declared in session.h.
#include <chrono>
#include <thread>

#include "failure.h"
#include "status_line.h"

namespace qnftp {

void NoteRetry(const Failure& failure, unsigned attempt, unsigned retries, unsigned seconds);

template <typename Attempt>
void WithRetries(const Options& options, SessionCache& sessions, Attempt attempt) {
    unsigned wait = 1;
    for (unsigned tried = 0;; ++tried) {
        try {
            attempt();
            return;
        } catch (const Failure& failure) {
            if (!failure.retryable() || tried >= options.retries) throw;
            NoteRetry(failure, tried + 1, options.retries, wait);
            sessions.Drop();
            std::this_thread::sleep_for(std::chrono::seconds(wait));
            wait = wait * 2 > 30 ? 30 : wait * 2;
        }
    }
}

}  // namespace qnftp
