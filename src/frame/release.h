// The parts of a client's teardown that frame does itself, and the hooks
// through which it reaches the parts the rooms above own.
#pragma once

#include "frame/client.h"

namespace qnf {

// From now on the part's hooks run when the record goes or its connection is
// rebuilt. Attaching the same hooks again changes nothing.
void AttachRecordPart(FtpClient* client, RecordPart part, const RecordPartHooks* hooks);

// Restores the notification window's procedure and releases every attached
// part (listing entries, both channels, TLS), in that order. Runs while the
// record is still in its slot.
void ReleaseOwnedResources(FtpClient* client);

// Lets every attached part forget what described the old connection.
void ClearRecordParts(FtpClient* client);

// Clears the stored credentials so they do not linger in freed memory.
void WipeSecrets(FtpClient* client);

}  // namespace qnf
