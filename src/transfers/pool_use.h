// How many connections a transfer of a client may use, and the pool of its
// extra sessions.
#pragma once

#include "frame/client.h"
#include "qnfcli32.h"

namespace qnf {

class SessionPool;

// Extra sessions a transfer should ask for: the connections set, less the
// client's own one, within the most the server allowed before. 0 for a
// client that is not logged in.
unsigned ExtraSessionsWanted(const FtpClient* client);

// The client's pool, made on first need; null with ERROR_FTP_MEMORY.
SessionPool* PoolOf(FtpClient* client);

// After a transfer that asked for `asked` extra sessions, of which `refused`
// could not be opened: the server's limit is remembered.
void NoteRefusals(FtpClient* client, unsigned asked, unsigned refused);

// A cancel of a transfer over several connections that no data connection
// of the client's own took (it came while the client's session waited for
// the others or was between its data connections): done with here, with the
// cancel event when it ended the transfer (`ended`), the control connection
// brought in step when a wait left it mid-reply.
void EndCancel(HCLIENT hClient, bool ended);

// While it lives, the client's own session opens its data connections as one
// of several sessions doing so at once (when `beside` is true).
class BesidePool {
  public:
    BesidePool(HCLIENT hClient, bool beside);
    ~BesidePool();
    BesidePool(const BesidePool&) = delete;
    BesidePool& operator=(const BesidePool&) = delete;

  private:
    HCLIENT hClient_;
    bool beside_;
};

}  // namespace qnf
