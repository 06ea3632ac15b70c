// The one way a command ends early: thrown up to main, which prints the message and exits
// with the code.
#pragma once

#include <stdexcept>
#include <string>

#include "exit_codes.h"

namespace qnftp {

class Failure : public std::runtime_error {
  public:
    // An empty message prints nothing (the reason was already shown, or needs no words).
    // `transient`: the server refused for now (a 4xx reply), so a later try may succeed.
    Failure(ExitCode code, const std::string& message, bool transient = false)
        : std::runtime_error(message), code_(code), transient_(transient) {}
    ExitCode code() const { return code_; }
    // Whether --retry should try again: a lost or refused connection, a time-out, or a
    // transient refusal; never a refused login, a TLS failure or a local fault.
    bool retryable() const { return code_ == kExitConnection || transient_; }

  private:
    ExitCode code_;
    bool transient_;
};

// A mistake on the command line: main adds the hint about --help.
inline Failure UsageError(const std::string& message) {
    return Failure(kExitUsage, message);
}

}  // namespace qnftp
