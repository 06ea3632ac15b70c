// One connected, logged-in client, and the way its failures become messages and exit codes.
#pragma once

#include <qnfcli32.h>

#include <memory>
#include <string>

#include "credentials.h"
#include "exit_codes.h"
#include "options.h"
#include "trace.h"
#include "url.h"

namespace qnftp {

class Session {
  public:
    // Connects, logs in and applies the options; throws a Failure with the connection,
    // TLS or login exit code. A password read at a prompt is kept in `credentials` for
    // the next login of the run.
    Session(const Options& options, const FtpUrl& url, Credentials& credentials);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    HCLIENT client() const { return client_; }
    const Trace& trace() const { return trace_; }
    const Options& options() const { return options_; }

    // Returns `result` unless it is FTP_ERROR; then throws a Failure about `what`.
    int Check(int result, const std::string& what) const;
    // A Failure for the thread's last library error, with the server's reply when the error
    // came from one; the exit code follows the error unless `code` is given.
    [[noreturn]] void Fail(const std::string& what) const;
    [[noreturn]] void Fail(const std::string& what, ExitCode code) const;
    // "what: error text (server: reply)" for the last library error.
    std::string Describe(const std::string& what) const;

    // Whether listings and file status come from MLSD and MLST, whose times are exact to the
    // second: the server lists MLST in its features.
    bool ExactTimes() const;

    // TYPE I, or TYPE A with --ascii.
    void SetTransferType() const;

  private:
    void Connect(const FtpUrl& url);
    void Login(Credentials& credentials);
    void ApplyOptions();

    const Options& options_;
    Trace trace_;
    HCLIENT client_ = INVALID_CLIENT;
    bool secure_ = false;
    bool ipv6_ = false;
};

// One session at a time for a run over several URLs: kept while the next URL names the same
// server and user, replaced when it names another, dropped after a failure that may have
// left the connection broken.
//
// A password is kept after its login only when it may be needed for another: with --retry
// (a new connection), and QNFTP_PASSWORD also for URLs of several servers. Otherwise the
// library's copy (for a rebuilt connection) is the only one left.
class SessionCache {
  public:
    SessionCache(const Options& options, std::optional<Secret> environment, bool several_servers)
        : options_(options),
          environment_(std::move(environment)),
          keep_environment_(several_servers || options.retries > 0) {}

    Session& For(FtpUrl& url);
    void Drop() { session_.reset(); }

  private:
    const Options& options_;
    std::optional<Secret> environment_;
    bool keep_environment_;
    std::string origin_;
    Credentials credentials_;
    std::unique_ptr<Session> session_;
};

// The server and user a URL logs in as: URLs of one origin share a session.
std::string Origin(const FtpUrl& url);

// Runs `attempt`, and again after a retryable Failure while --retry allows, waiting 1, 2,
// 4 ... (at most 30) seconds between tries and starting each with a fresh session.
template <typename Attempt>
void WithRetries(const Options& options, SessionCache& sessions, Attempt attempt);

// The library's text for an error code ("error 12345" when it has none).
std::string ErrorText(DWORD error);

}  // namespace qnftp

#include "retry.inl"
