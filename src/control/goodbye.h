// Ending a client's control connection politely, and briefly.
#pragma once

#include <cstdint>

#include "qnfcli32.h"

namespace qnf {

// The longest a disconnect waits for the reply to its QUIT, in seconds (the
// client's time-out when that is shorter).
constexpr std::uint32_t kQuitReplySeconds = 2;

// Sends QUIT when the control connection is open, no data connection is and
// no other exchange is under way, and waits at most kQuitReplySeconds for its
// reply. Reply bytes still buffered are dropped first; a reply that was cut
// off is not waited for, and the connection is never rebuilt. A failure
// leaves its error set; the client is still to be released by the caller.
void SayGoodbye(HCLIENT hClient);

}  // namespace qnf
