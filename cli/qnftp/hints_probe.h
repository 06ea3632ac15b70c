// The system's side of the hints (hints_probe.cpp, and its Windows form).
#pragma once

#include <netdb.h>

namespace qnftp {

// One connect to `address`, waited for at most `milliseconds`: its errno, 0 when it
// connected, -1 when it did not end in time.
int TryConnect(const addrinfo& address, int milliseconds);

}  // namespace qnftp
