// The handle table: client records in 256 slots, each handle valid only in the
// thread that created it.
#pragma once

#include "frame/client.h"

namespace qnf {

constexpr int kHandleSlots = 256;

// The record of a handle owned by the calling thread, or null with
// ERROR_FTP_HANDLE set.
FtpClient* GetClientRecord(HCLIENT hClient);

// The record behind a handle for the length of one call into the library:
// looked up once where the call enters, and again (Refresh) only after
// something that may have run a caller's handler (a wait, an event, a
// dispatched message), since the handler may have released the client. All
// of a call's uses of the record pass through this object, so it is the one
// place to hold a per-client use count that keeps the record alive while a
// call is inside it.
class ClientLookup {
  public:
    explicit ClientLookup(HCLIENT hClient) : handle_(hClient), client_(GetClientRecord(hClient)) {}
    ClientLookup(const ClientLookup&) = delete;
    ClientLookup& operator=(const ClientLookup&) = delete;

    // Null (ERROR_FTP_HANDLE set) when the handle is not the calling thread's.
    operator FtpClient*() const { return client_; }
    FtpClient* operator->() const { return client_; }
    HCLIENT handle() const { return handle_; }

    // Looks the handle up again; false, with ERROR_FTP_HANDLE set, when the
    // client went away.
    bool Refresh() {
        client_ = GetClientRecord(handle_);
        return client_ != nullptr;
    }

  private:
    HCLIENT handle_;
    FtpClient* client_;
};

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
