// Commands the library sends on its own account deliver no events.
#pragma once

#include "event_delivery/event_state.h"
#include "frame/client.h"
#include "frame/handles.h"

namespace qnf {

inline bool EventsSuppressed(const FtpClient* client) {
    return EventsView(client).suppressed != 0;
}

// Runs `body` with the client's events suppressed. Returns false when the
// client went away meanwhile, or its events part could not be made
// (ERROR_FTP_MEMORY; `body` did not run).
template <typename Body>
bool WithEventsSuppressed(HCLIENT hClient, Body body) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return false;
    EventState* events = EventsOf(client);
    if (events == nullptr) return false;
    // Nested uses (a query inside a query) keep the outer one's setting.
    BOOL before = events->suppressed;
    events->suppressed = 1;
    body();
    client = GetClientRecord(hClient);
    if (client == nullptr) return false;
    client->eventPart->suppressed = before;  // the part goes only with the record
    return true;
}

}  // namespace qnf
