// Bringing the control connection back into step after a transfer went
// wrong: FtpReset drains it and checks it with NOOP; ResynchronizeClient
// rebuilds it.
#pragma once

#include <functional>

#include "qnfcli32.h"

namespace qnf {

// What FtpReset does: drains the control connection, then NOOP; when that
// fails, ResynchronizeClient. The NOOP's code, the rebuild's result, or
// FTP_ERROR.
int ResetControlConnection(HCLIENT hClient);

// Throws the control connection away and builds a new one to the same server:
// login with the stored credentials, the same directory. 200 when the client
// is usable again; -1 on failure, after which the handle is usually invalid.
// `greeted`, when given, is called once the server's greeting has been read on
// the new connection (after TLS, when TLS comes first).
int ResynchronizeClient(HCLIENT hClient, const std::function<void()>& greeted = {});

}  // namespace qnf
