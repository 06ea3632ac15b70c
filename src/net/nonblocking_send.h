// One send that never waits, on a socket otherwise used blocking.
#pragma once

#include "qnfcli32.h"

namespace qnf {

// The bytes the socket takes at once (0 when it would block), or -1.
int SendWithoutWaiting(SOCKET s, const char* data, int length);

}  // namespace qnf
