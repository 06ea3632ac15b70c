// Where a password comes from besides the URL: a prompt, or QNFTP_PASSWORD.
#pragma once

#include <optional>

#include "secret.h"

namespace qnftp {

// QNFTP_PASSWORD, if set; the variable is wiped and removed from the environment so that
// no child process or core dump of ours carries it on. Throws a usage Failure when it is
// too long to use.
std::optional<Secret> TakePasswordFromEnvironment();

// From a terminal on standard input: prints `prompt` to standard error and reads one line
// with echo off (echo comes back even on Ctrl-C). Otherwise one line from standard input,
// without prompting. Nothing when standard input ended at once or the line is too long.
std::optional<Secret> ReadPassword(const char* prompt);

bool StandardInputIsTerminal();

}  // namespace qnftp
