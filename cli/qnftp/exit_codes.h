// Exit codes of qnftp, one per class of failure, and the class of each library error.
#pragma once

#include <cstdint>

namespace qnftp {

enum ExitCode : int {
    kExitOk = 0,
    kExitUsage = 1,        // bad command line or URL
    kExitConnection = 2,   // server unreachable, connection lost, time-out, data connection
    kExitLogin = 3,        // login refused, or no password to give
    kExitRemote = 4,       // the server refused the command (missing file, no permission ...)
    kExitLocal = 5,        // a local file could not be read or written
    kExitTls = 6,          // TLS refused or failed: no AUTH, bad certificate, handshake
    kExitMismatch = 7,     // --verify: the server's digest differs from the local one
    kExitNotVerified = 8,  // --verify=strict: the server gave no digest
    kExitDeleteLimit = 9,  // mirror --max-delete: more to delete than allowed
};

// The class of a library error code met while running a command.
ExitCode ExitCodeForError(std::uint32_t error);

// Whether the library sets this error from a server reply, so that the reply is worth showing.
bool IsReplyError(std::uint32_t error);

}  // namespace qnftp
