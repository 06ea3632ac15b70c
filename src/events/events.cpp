// Registering event callbacks and the event window; delivery itself is in
// event_delivery/.
#include "event_delivery/event_state.h"
#include "event_delivery/raise_event.h"
#include "frame/client.h"
#include "frame/errors.h"
#include "frame/handles.h"

using namespace qnf;

namespace {

// Bits 0 to 11, one for each slot; higher bits in fEvent are ignored.
constexpr DWORD kAllEvents = 0xFFF;

}  // namespace

extern "C" {

QNFAPI INT FtpEnableEvents(HCLIENT hClient, HWND hWnd, UINT msgEvents) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    if (hWnd != nullptr && (!QnfWinIsWindow(hWnd) || msgEvents < QNF_WM_USER))
        return FailFtpError(ERROR_FTP_PARAMETER);
    EventState* events = EventsOf(client);
    if (events == nullptr) return FTP_ERROR;
    events->eventWindow = hWnd;
    events->eventMessage = msgEvents;
    return 0;
}

QNFAPI INT FtpDisableEvents(HCLIENT hClient) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    // Read directly, not through EventsOf, so that disabling never allocates a part.
    if (EventState* events = client->eventPart) {
        events->eventWindow = nullptr;
        events->eventMessage = 0;
    }
    return 0;
}

QNFAPI INT FtpRegisterEvent(HCLIENT hClient, DWORD fEvent, FTPEVENTPROC lpfnEvent,
                            DWORD_PTR dwParam) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    EventState* events = EventsOf(client);
    if (events == nullptr) return FTP_ERROR;
    // One call can set several slots: fEvent 0x5 changes slots 0 and 2 and leaves the others
    // alone. A null lpfnEvent unregisters the chosen slots.
    for (int slot = 0; slot < kEventSlots; ++slot) {
        if ((fEvent & kAllEvents & (1u << slot)) == 0) continue;
        events->eventCallbacks[slot] = lpfnEvent;
        events->callbackParams[slot] = lpfnEvent != nullptr ? dwParam : 0;
    }
    return 0;
}

QNFAPI INT FtpFreezeEvents(HCLIENT hClient, BOOL bFreeze) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    // The result is 0 even when the request is ignored, as it is during an event's delivery.
    FreezeEvents(client, bFreeze);
    return 0;
}

}  // extern "C"
