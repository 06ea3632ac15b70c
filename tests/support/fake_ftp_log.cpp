/*
 * Records what happens on all connections behind one mutex, so that session threads can add
 * entries while the test reads or waits. Each addition is made under the lock and then wakes all
 * waiters, which check their own conditions again. Readers get copies, which later additions do
 * not change. ended_ has one entry per started connection, so its size is also the connection
 * count.
 */
#include "support/fake_ftp_log.h"

namespace qnf::test {

void FakeFtpLog::AddCommand(int connection, std::string line) {
    {
        std::lock_guard lock(mutex_);
        commands_.emplace_back(connection, std::move(line));
    }
    // Notifies after the lock is released, so a woken thread need not block on it at once. All are
    // woken because they may wait for different things.
    changed_.notify_all();
}

void FakeFtpLog::AddUpload(std::string bytes) {
    {
        std::lock_guard lock(mutex_);
        uploads_.push_back(std::move(bytes));
    }
    changed_.notify_all();
}

void FakeFtpLog::AddFailure(std::string what) {
    {
        std::lock_guard lock(mutex_);
        failures_.push_back(std::move(what));
    }
    changed_.notify_all();
}

void FakeFtpLog::ConnectionStarted() {
    {
        std::lock_guard lock(mutex_);
        ended_.push_back(false);
    }
    changed_.notify_all();
}

void FakeFtpLog::ConnectionEnded(int connection) {
    {
        std::lock_guard lock(mutex_);
        // at() throws for a number that was not started, so ConnectionStarted must come first.
        ended_.at(static_cast<std::size_t>(connection)) = true;
    }
    changed_.notify_all();
}

std::vector<std::string> FakeFtpLog::Commands() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (const auto& [connection, line] : commands_) lines.push_back(line);
    return lines;
}

std::vector<std::string> FakeFtpLog::Commands(int connection) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (const auto& [from, line] : commands_) {
        if (from == connection) lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> FakeFtpLog::Uploads() const {
    std::lock_guard lock(mutex_);
    return uploads_;
}

std::vector<std::string> FakeFtpLog::Failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
}

std::vector<std::string> FakeFtpLog::TakeFailures() {
    std::lock_guard lock(mutex_);
    // Empties the list while reading it, so a failure is handed out only once.
    return std::exchange(failures_, {});
}

int FakeFtpLog::connections() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(ended_.size());
}

bool FakeFtpLog::ended(int connection) const {
    std::lock_guard lock(mutex_);
    return EndedLocked(connection);
}

// The caller must hold mutex_, which cannot be locked twice by one thread. A number not yet
// started gives false, so WaitForEnd may be called before the client connects.
bool FakeFtpLog::EndedLocked(int connection) const {
    return connection >= 0 && static_cast<std::size_t>(connection) < ended_.size() &&
           ended_[static_cast<std::size_t>(connection)];
}

// `count` is the total over all connections since the start, not the number of new commands.
bool FakeFtpLog::WaitForCommands(std::size_t count, Millis timeout) const {
    return WaitUntil([&] { return commands_.size() >= count; }, timeout);
}

bool FakeFtpLog::WaitForConnections(int count, Millis timeout) const {
    return WaitUntil([&] { return static_cast<int>(ended_.size()) >= count; }, timeout);
}

bool FakeFtpLog::WaitForEnd(int connection, Millis timeout) const {
    return WaitUntil([&] { return EndedLocked(connection); }, timeout);
}

bool FakeFtpLog::WaitForUploads(std::size_t count, Millis timeout) const {
    return WaitUntil([&] { return uploads_.size() >= count; }, timeout);
}

bool FakeFtpLog::WaitUntil(const std::function<bool()>& done, Millis timeout) const {
    std::unique_lock lock(mutex_);
    // Checks the condition before sleeping and once more at the time-out. A negative time-out does
    // not wait; it just reports the present state.
    return changed_.wait_for(lock, timeout, done);
}

}  // namespace qnf::test
