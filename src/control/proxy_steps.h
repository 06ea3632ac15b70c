// The commands that tell an FTP proxy which server to reach, shared by the
// proxy connect and the rebuild of a connection through a proxy.
#pragma once

#include "qnfcli32.h"

namespace qnf {

// Sends the commands of the client's proxy type, with the stored proxy user,
// proxy password and remote host. 1, or 0 with the failing command's error.
int RunProxySteps(HCLIENT hClient);

}  // namespace qnf
