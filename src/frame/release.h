// The parts of a client's teardown that frame does itself, and the hooks
// through which it reaches the parts the rooms above own.
#pragma once

#include <new>

#include "frame/client.h"
#include "frame/errors.h"

namespace qnf {

// From now on the part's hooks run when the record goes or its connection is
// rebuilt. Attaching the same hooks again changes nothing.
void AttachRecordPart(FtpClient* client, RecordPart part, const RecordPartHooks* hooks);

// The part behind `field`, made with its defaults and its hooks attached the
// first time it is asked for; null with ERROR_FTP_MEMORY when it cannot be
// made. For the owner of the part, which knows its type.
template <typename Part>
Part* MakePart(FtpClient* client, Part* FtpClient::*field, RecordPart part,
               const RecordPartHooks* hooks) {
    if (client->*field == nullptr) {
        client->*field = new (std::nothrow) Part{};
        if (client->*field == nullptr) {
            SetLastError(ERROR_FTP_MEMORY);
            return nullptr;
        }
        AttachRecordPart(client, part, hooks);
    }
    return client->*field;
}

// The part as it stands, without making it: its defaults while there is none.
template <typename Part>
const Part& ViewPart(const FtpClient* client, Part* FtpClient::*field) {
    static const Part kDefaults{};
    return client->*field != nullptr ? *(client->*field) : kDefaults;
}

// Frees the part behind `field`, if any.
template <typename Part>
void DropPart(FtpClient* client, Part* FtpClient::*field) {
    delete (client->*field);
    client->*field = nullptr;
}

// Restores the notification window's procedure and releases every attached
// part (listing entries, both channels, TLS), in that order. Runs while the
// record is still in its slot.
void ReleaseOwnedResources(FtpClient* client);

// Lets every attached part forget what described the old connection.
void ClearRecordParts(FtpClient* client);

// Clears the stored credentials so they do not linger in freed memory.
void WipeSecrets(FtpClient* client);

}  // namespace qnf
