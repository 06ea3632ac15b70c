// One connected, logged-in client for the length of a command, and the way its failures
// become messages and exit codes.
#pragma once

#include <qnfcli32.h>

#include <string>

#include "credentials.h"
#include "exit_codes.h"
#include "options.h"
#include "trace.h"
#include "url.h"

namespace qnftp {

class Session {
  public:
    // Connects, logs in and applies the options; throws a Failure with the connection or
    // login exit code. The password is wiped from `credentials` once it has been sent.
    Session(const Options& options, const FtpUrl& url, Credentials credentials);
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

    // TYPE I, or TYPE A with --ascii.
    void SetTransferType() const;

  private:
    void Connect(const FtpUrl& url);
    void Login(Credentials& credentials);
    void ApplyOptions();

    const Options& options_;
    Trace trace_;
    HCLIENT client_ = INVALID_CLIENT;
};

// The library's text for an error code ("error 12345" when it has none).
std::string ErrorText(DWORD error);

}  // namespace qnftp
