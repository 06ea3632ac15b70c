#pragma once

#include "frame/client.h"
#include "frame/handles.h"

namespace qnf {

template <typename Body>
bool WithEventsSuppressed(HCLIENT hClient, Body body) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return false;
    client->options |= kOptionSuppressEvents;
    body();
    client = GetClientRecord(hClient);
    if (client == nullptr) return false;
    client->options &= ~kOptionSuppressEvents;
    return true;
}

}  // namespace qnf
