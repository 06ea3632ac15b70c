// The handle table: client records in 256 slots, each handle valid only in the
// thread that created it.
#pragma once

#include "frame/client.h"

namespace qnf {

constexpr int kHandleSlots = 256;

// The record of a handle owned by the calling thread, or null with
// ERROR_FTP_HANDLE set.
FtpClient* GetClientRecord(HCLIENT hClient);

// A new zero-filled record in the lowest free slot, or INVALID_CLIENT with the
// error set. Takes one socket-library reference for the record's lifetime.
HCLIENT AllocateClient();

// Tears the record down and frees its slot; only the owner thread can.
void ReleaseClient(HCLIENT hClient);

// The calling thread's client whose notification window is hWnd, or
// INVALID_CLIENT with ERROR_FTP_HANDLE set.
HCLIENT FindClientByNotifyWindow(HWND hWnd);

// Makes the calling thread the owner of the record in `slot` (used when the
// last uninitialisation releases every client, whatever thread owns it).
// Returns the handle of the slot, or INVALID_CLIENT when it is empty.
HCLIENT AdoptClientInSlot(int slot);

// The handle base of this process (128 to 383).
HCLIENT HandleBase();

}  // namespace qnf
