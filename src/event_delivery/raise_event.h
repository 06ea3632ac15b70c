// Delivering an event: the low service every subsystem above the network
// uses to report progress and trouble. Registering callbacks and windows is
// the business of events/.
#pragma once

#include "frame/client.h"
#include "qnfcli32.h"

namespace qnf {

// Delivers one event on the owner thread: the callback of its slot first,
// then the event window's message. Returns the window's result, else 0; -1
// for an invalid handle. Dropped while events are frozen or suppressed.
LONG RaiseEvent(HCLIENT hClient, DWORD event, DWORD error);

// Freezes or thaws the client's events; thawing re-posts the socket
// notifications held meanwhile. Ignored without a notification window and
// data socket, and while an event is being delivered.
void FreezeEvents(FtpClient* client, BOOL freeze);

// Posts the socket notifications held while the library was busy with the
// client, unless events are frozen (the thaw posts them then).
void ReleaseHeldNotifications(FtpClient* client);

}  // namespace qnf
