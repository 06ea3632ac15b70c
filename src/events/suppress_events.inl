#pragma once

#include "frame/client.h"
#include "frame/handles.h"

namespace qnf {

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
