// What the fake FTP server saw, shared between its threads and the test: every command line,
// every upload, every failure of a script, and which connections have ended.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_ftp_stream.h"

namespace qnf::test {

class FakeFtpLog {
  public:
    void AddCommand(int connection, std::string line);
    void AddUpload(std::string bytes);
    void AddFailure(std::string what);
    void ConnectionStarted();
    void ConnectionEnded(int connection);

    // All command lines in arrival order (without CRLF), or those of one connection.
    std::vector<std::string> Commands() const;
    std::vector<std::string> Commands(int connection) const;
    std::vector<std::string> Uploads() const;
    std::vector<std::string> Failures() const;
    std::vector<std::string> TakeFailures();
    int connections() const;
    bool ended(int connection) const;

    // Each waits until the condition holds or the time-out passes; returns whether it holds.
    bool WaitForCommands(std::size_t count, Millis timeout) const;
    bool WaitForConnections(int count, Millis timeout) const;
    bool WaitForEnd(int connection, Millis timeout) const;
    bool WaitForUploads(std::size_t count, Millis timeout) const;

  private:
    bool WaitUntil(const std::function<bool()>& done, Millis timeout) const;
    bool EndedLocked(int connection) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::pair<int, std::string>> commands_;
    std::vector<std::string> uploads_;
    std::vector<std::string> failures_;
    std::vector<bool> ended_;
};

}  // namespace qnf::test
