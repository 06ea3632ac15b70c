// The parts of a client's teardown that belong to the subsystems owning them.
#pragma once

#include "frame/client.h"

namespace qnf {

// Frees the channel buffers, certificate texts and listing entries, restores
// the notification window's procedure, ends TLS and closes both sockets.
// Runs while the record is still in its slot.
void ReleaseOwnedResources(FtpClient* client);

// Clears the stored credentials so they do not linger in freed memory.
void WipeSecrets(FtpClient* client);

}  // namespace qnf
