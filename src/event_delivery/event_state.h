// The events part of a client record: where its events go, the callbacks
// and the event window the caller registered, and whether the library is
// sending commands on its own account (then none is delivered).
#pragma once

#include "frame/client.h"
#include "qnfcli32.h"

namespace qnf {

constexpr int kEventSlots = 12;  // one a FTP_EVENT_* bit

struct EventState {
    HWND eventWindow;  // FtpEnableEvents: sent each event's message
    UINT eventMessage;
    FTPEVENTPROC eventCallbacks[kEventSlots];
    DWORD_PTR callbackParams[kEventSlots];
    BOOL suppressed;  // WithEventsSuppressed, or a rebuild until it ends
};

// The client's events part, made empty the first time the caller registers
// something or events are suppressed; from then on it goes with the record,
// and a rebuilt connection sends no events to the window until the rebuild
// gives it back. Null with ERROR_FTP_MEMORY when it cannot be made.
EventState* EventsOf(FtpClient* client);

// The part as it stands, without making it: nothing registered while there
// is none.
const EventState& EventsView(const FtpClient* client);

}  // namespace qnf
