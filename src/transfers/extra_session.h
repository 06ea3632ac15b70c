// The extra sessions of a client: opened with everything the client's own
// session has, and kept in line with it from one transfer to the next.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "frame/client.h"
#include "net/reach.h"
#include "qnfcli32.h"

namespace qnf {

// What an extra session copies from the client, taken on the client's own
// thread when a transfer starts and only read afterwards.
struct SessionSnapshot {
    FtpClient record;  // its settings; identity, connections and parts are not used
    DWORD enabledProtocols;
    std::string directory;              // the client's current directory; empty when it has none
    std::unique_ptr<ReachState> reach;  // its network proxy and active-mode settings, if any
    FTPPROTOCOLPROC protocolLog = nullptr;  // its protocol log, which the sessions share
    DWORD_PTR protocolLogParam = 0;
    SessionSnapshot();
    ~SessionSnapshot();  // the copied secrets are wiped
    SessionSnapshot(const SessionSnapshot&) = delete;
    SessionSnapshot& operator=(const SessionSnapshot&) = delete;
};

// The snapshot of a client: its current directory is asked for (PWD) when
// the client does not know it. Null with the error set.
std::shared_ptr<const SessionSnapshot> TakeSnapshot(HCLIENT hClient);

// What an extra session was last told, so that only changes are sent.
struct SessionLine {
    std::string directory;
    DWORD fileType = FILE_TYPE_ASCII;
};

// A new session of the calling thread, connected and logged in as the
// snapshot's client is, in its directory and type. INVALID_CLIENT with the
// error set when the server or anything on the way refused it. `greeted`, when
// given, is called once the server's greeting has been read.
HCLIENT OpenExtraSession(const SessionSnapshot& snapshot, SessionLine* line,
                         const std::function<void()>& greeted = {});

// Brings an open session in line with a newer snapshot: settings, directory
// (CWD), type (TYPE). False with the error set when the server refused; the
// session should then be closed.
bool AlignExtraSession(HCLIENT session, const SessionSnapshot& snapshot, SessionLine* line);

}  // namespace qnf
