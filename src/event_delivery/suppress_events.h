// Commands the library sends on its own account deliver no events.
#pragma once

#include "frame/client.h"
#include "frame/handles.h"

namespace qnf {

// Runs `body` with the client's events suppressed. Returns false when the
// client went away meanwhile.
template <typename Body>
bool WithEventsSuppressed(HCLIENT hClient, Body body) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return false;
    // Nested uses (a query inside a query) keep the outer one's setting.
    DWORD before = client->options & kOptionSuppressEvents;
    client->options |= kOptionSuppressEvents;
    body();
    client = GetClientRecord(hClient);
    if (client == nullptr) return false;
    client->options = (client->options & ~kOptionSuppressEvents) | before;
    return true;
}

}  // namespace qnf
