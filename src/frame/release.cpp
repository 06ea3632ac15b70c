/*
 * Takes a client record apart and resets its connection through a table of hooks, one entry per
 * part. Both walks follow the order of RecordPart and skip empty entries, so a part that was never
 * made needs no special case. The handle table calls ReleaseOwnedResources before WipeSecrets, so
 * release hooks still find the credentials in place.
 */
#include "frame/release.h"

#include "platform/kernel.h"

namespace qnf {

void AttachRecordPart(FtpClient* client, RecordPart part, const RecordPartHooks* hooks) {
    client->partHooks[part] = hooks;
}

void ReleaseOwnedResources(FtpClient* client) {
    // The window gets its former procedure back before any part is released, the event part
    // included.
    if (client->notifyWindow != nullptr && client->previousWindowProc != nullptr)
        QnfWinSetWindowProc(client->notifyWindow, client->previousWindowProc);
    for (const RecordPartHooks* hooks : client->partHooks)
        if (hooks != nullptr && hooks->release != nullptr) hooks->release(client);
}

void ClearRecordParts(FtpClient* client) {
    for (const RecordPartHooks* hooks : client->partHooks)
        if (hooks != nullptr && hooks->clearConnection != nullptr) hooks->clearConnection(client);
}

void WipeSecrets(FtpClient* client) {
    // A plain memset just before the record is freed could be optimised away; this call is not.
    platform::SecureZeroMemory(client->password, sizeof client->password);
    platform::SecureZeroMemory(client->account, sizeof client->account);
    platform::SecureZeroMemory(client->proxyPassword, sizeof client->proxyPassword);
}

}  // namespace qnf
