// Delivery of events to the registered callback, then to the event window.
#pragma once

#include "qnfcli32.h"

namespace qnf {

// Delivers one event on the owner thread: the callback of its slot first,
// then the event window's message. Returns the window's result, else 0; -1
// for an invalid handle. Dropped while events are frozen or suppressed.
LONG RaiseEvent(HCLIENT hClient, DWORD event, DWORD error);

// Runs `body` with the client's events suppressed (commands the library sends
// on its own account). Returns false when the client went away meanwhile.
template <typename Body>
bool WithEventsSuppressed(HCLIENT hClient, Body body);

}  // namespace qnf

#include "events/suppress_events.inl"
