// The handle table: client records in 256 slots, each handle valid only in the
// thread that created it.
#pragma once

#include "frame/client.h"

namespace qnf {

constexpr int kHandleSlots = 256;

// The record of a handle owned by the calling thread, or null with
// ERROR_FTP_HANDLE set.
FtpClient* GetClientRecord(HCLIENT hClient);

// Whether the client of a record the caller holds a use of was released
// meanwhile (by a handler, or by the last FtpUninitialize on another thread):
// the record is still there, but its handle leads to it no more. Sets
// ERROR_FTP_HANDLE when it was. Asked once after something that may have
// run a handler, in place of looking the handle up again.
bool ClientGone(const FtpClient& client);

// Keeps the record of a handle of the calling thread alive for the length of
// one call into the library. A release meanwhile (the last FtpUninitialize on
// another thread, or a handler of this one) is deferred to the end of the
// outermost such call; the handle is invalid at once. Sets no error.
class ClientUse {
  public:
    explicit ClientUse(HCLIENT hClient);
    ~ClientUse();
    ClientUse(const ClientUse&) = delete;
    ClientUse& operator=(const ClientUse&) = delete;

  private:
    FtpClient* client_;
};

// The record behind a handle for the length of one call into the library:
// looked up once where the call enters, and again (Refresh) only after
// something that may have run a caller's handler (a wait, an event, a
// dispatched message), since the handler may have released the client. It
// holds a use of the record (ClientUse), so the record outlives the call.
class ClientLookup {
  public:
    explicit ClientLookup(HCLIENT hClient)
        : use_(hClient), handle_(hClient), client_(GetClientRecord(hClient)) {}
    ClientLookup(const ClientLookup&) = delete;
    ClientLookup& operator=(const ClientLookup&) = delete;

    // Null (ERROR_FTP_HANDLE set) when the handle is not the calling thread's.
    operator FtpClient*() const { return client_; }
    FtpClient* operator->() const { return client_; }
    HCLIENT handle() const { return handle_; }

    // Whether the client was released since the look-up (ERROR_FTP_HANDLE
    // set then); the record stays until the call ends.
    bool Gone() const { return client_ == nullptr || ClientGone(*client_); }

    // Looks the handle up again; false, with ERROR_FTP_HANDLE set, when the
    // client went away.
    bool Refresh() {
        client_ = GetClientRecord(handle_);
        return client_ != nullptr;
    }

  private:
    ClientUse use_;
    HCLIENT handle_;
    FtpClient* client_;
};

// A new zero-filled record in the lowest free slot, or INVALID_CLIENT with the
// error set. Takes one socket-library reference for the record's lifetime.
HCLIENT AllocateClient();

// Tears the record down and frees its slot; only the owner thread can. While
// a call is inside the client, only after that call.
void ReleaseClient(HCLIENT hClient);

// Releases every client, whatever thread owns it (the last uninitialisation):
// at once when no call is inside it, else when the owner's call ends.
void ReleaseEveryClient();

// The calling thread's client whose notification window is hWnd, or
// INVALID_CLIENT with ERROR_FTP_HANDLE set.
HCLIENT FindClientByNotifyWindow(HWND hWnd);

// The handle base of this process (128 to 383).
HCLIENT HandleBase();

}  // namespace qnf
