#include "event_delivery/raise_event.h"

#include "event_delivery/event_state.h"
#include "event_delivery/suppress_events.h"
#include "frame/handles.h"
#include "platform/winsock.h"

namespace qnf {
namespace {

int CallbackSlotOf(DWORD event) {
    int slot = 0;
    while (slot < kEventSlots && (event & (1u << slot)) == 0) ++slot;
    return slot;
}

// Re-posts held socket notifications to the notification window: a held
// connect or write as itself, every other kind as a read, so that the
// window's procedure looks at the socket again. (A write notification comes
// again only after a send that would block: turned into a read, an upload
// would wait for it for ever.)
void PostHeldNotifications(FtpClient* client) {
    auto post = [client](long event) {
        QnfWinPostMessage(client->notifyWindow, client->notifyMessage,
                          static_cast<QNFWPARAM>(client->dataSocket),
                          ws::WSAMAKESELECTREPLY(event, 0));
    };
    DWORD held = client->heldNotifications;
    if (held & ws::FD_CONNECT) post(ws::FD_CONNECT);
    for (long bit : {ws::FD_ACCEPT, ws::FD_CLOSE, ws::FD_READ, ws::FD_WRITE, ws::FD_OOB})
        if (held & bit) post(bit == ws::FD_WRITE ? ws::FD_WRITE : ws::FD_READ);
    client->heldNotifications = 0;
}

bool CanFreeze(const FtpClient* client) {
    return client->notifyWindow != nullptr && client->dataSocket != -1;
}

}  // namespace

void ReleaseHeldNotifications(FtpClient* client) {
    if (client == nullptr || client->frozen || client->heldNotifications == 0) return;
    if (CanFreeze(client))
        PostHeldNotifications(client);
    else
        client->heldNotifications = 0;
}

void FreezeEvents(FtpClient* client, BOOL freeze) {
    if (!CanFreeze(client) || client->inEvent) return;
    if (client->frozen && !freeze) PostHeldNotifications(client);
    client->frozen = freeze;
}

LONG RaiseEvent(HCLIENT hClient, DWORD event, DWORD error) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    if (client->frozen || EventsSuppressed(client)) return 0;

    FreezeEvents(client, 1);
    client->inEvent = 1;
    int slot = CallbackSlotOf(event);
    const EventState& registered = EventsView(client);
    if (slot < kEventSlots && registered.eventCallbacks[slot] != nullptr)
        registered.eventCallbacks[slot](hClient, event, error, registered.callbackParams[slot]);

    LONG result = 0;
    client = GetClientRecord(hClient);  // the callback may have released it
    if (client != nullptr && EventsView(client).eventWindow != nullptr) {
        const EventState& now = EventsView(client);
        QNFLPARAM lParam = static_cast<QNFLPARAM>((event & 0xFFFF) | ((error & 0xFFFF) << 16));
        result = static_cast<LONG>(QnfWinSendMessage(now.eventWindow, now.eventMessage,
                                                     static_cast<QNFWPARAM>(hClient), lParam));
    }

    client = GetClientRecord(hClient);
    if (client != nullptr) {
        client->inEvent = 0;
        client->frozen = 0;
        if (CanFreeze(client))
            PostHeldNotifications(client);
        else
            client->heldNotifications = 0;
    }
    return result;
}

}  // namespace qnf
