// What FtpGetFile and FtpPutFile share around their copy loops.
#pragma once

#include <cstdint>
#include <memory>

#include "frame/client.h"

namespace qnf {

// The checks both transfers start with (a valid handle, both names, no
// stream open); then both names are kept, as FtpGetTransferStatus reports
// them. Returns the client, or null with the error set.
FtpClient* BeginWholeFile(HCLIENT hClient, const char* localFile, const char* remoteFile);

// What FtpGetFile does; with `listedLength`, that is the expected length (a
// listing's, not SIZE's: it is reported, but a shorter copy is no failure by
// it) and SIZE is not asked.
int GetWholeFile(HCLIENT hClient, const char* localFile, const char* remoteFile, BOOL append,
                 const std::uint64_t* listedLength);

// The client's notification window is taken away for the duration of a
// transfer, so that the stream functions wait instead of posting
// notifications, and given back afterwards.
class HeldNotifyWindow {
  public:
    HeldNotifyWindow(HCLIENT hClient, FtpClient* client);
    ~HeldNotifyWindow() { Restore(); }
    HeldNotifyWindow(const HeldNotifyWindow&) = delete;
    HeldNotifyWindow& operator=(const HeldNotifyWindow&) = delete;
    // Puts the window back when the client still exists; keeps the last
    // error. Only the first call acts.
    void Restore();

  private:
    HCLIENT hClient_;
    HWND window_;
    bool held_ = true;
};

// One chunk of the client's buffer size, zero-filled; null when it cannot be
// allocated.
std::unique_ptr<char[]> AllocateChunk(std::uint32_t size);

// Runs every window message pending for the thread.
void DispatchPendingMessages();

// FTP_EVENT_PROGRESS at most once in any 1000 ms; the first chunk always
// gets one.
class ProgressPacer {
  public:
    void Chunk(HCLIENT hClient);

  private:
    bool raised_ = false;
    std::uint32_t last_ = 0;
};

}  // namespace qnf
