/*
 * Creates a client's event registrations on first use, with hooks that let its record release or
 * clear them.
 */
#include "event_delivery/event_state.h"

#include "frame/release.h"

namespace qnf {
namespace {

void ReleaseEvents(FtpClient* client) {
    DropPart(client, &FtpClient::eventPart);
}

// Only the window and its message are reset; callbacks and their parameters stay registered.
void ClearEvents(FtpClient* client) {
    if (client->eventPart == nullptr) return;
    client->eventPart->eventWindow = nullptr;
    client->eventPart->eventMessage = 0;
}

const RecordPartHooks kEventHooks{ReleaseEvents, ClearEvents};

}  // namespace

EventState* EventsOf(FtpClient* client) {
    return MakePart(client, &FtpClient::eventPart, kEventPart, &kEventHooks);
}

const EventState& EventsView(const FtpClient* client) {
    return ViewPart(client, &FtpClient::eventPart);
}

}  // namespace qnf
