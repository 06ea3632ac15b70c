// The commands that tell an FTP proxy which server to reach, shared by the
// proxy connect and the rebuild of a connection through a proxy.
#pragma once

#include "net/reach.h"
#include "qnfcli32.h"

namespace qnf {

// Sends the commands of the client's proxy type, with the stored proxy user,
// proxy password and remote host. 1, or 0 with the failing command's error.
int RunProxySteps(HCLIENT hClient);

// FtpProxyConnectEx's body, with a network proxy beneath when not null.
HCLIENT ProxyConnectClient(INT type, const char* proxyHost, UINT proxyPort, const char* proxyUser,
                           const char* proxyPassword, const char* remoteHost, UINT timeout,
                           DWORD options, const NetProxy* netProxy);

}  // namespace qnf
