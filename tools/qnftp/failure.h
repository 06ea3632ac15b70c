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
    Failure(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
    ExitCode code() const { return code_; }

  private:
    ExitCode code_;
};

// A mistake on the command line: main adds the hint about --help.
inline Failure UsageError(const std::string& message) {
    return Failure(kExitUsage, message);
}

}  // namespace qnftp
