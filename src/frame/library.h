// Process-wide state of the library: the error slot, the library lock, the
// handle base and the initialisation count.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/kernel.h"
#include "qnfcli32.h"

namespace qnf {

struct LibraryState {
    // Read by every thread that sets or reads its last error, also by threads still running
    // when the process ends and the unload lets the slot go.
    std::atomic<int> errorSlot{platform::kNoSlot};
    platform::RecursiveLock lock;
    HCLIENT handleBase = 128;
    std::uint32_t initCount = 0;
    bool attached = false;
    // Run by the last FtpUninitialize (see OnLastUninitialize).
    static constexpr int kHookSlots = 4;
    void (*lastUninitializeHooks[kHookSlots])() = {};
};

// The state, attached on first use (the library's load) and kept for the
// life of the process.
LibraryState& Library();

// True once FtpInitialize has succeeded and not been fully undone.
bool IsInitialized();

// Has `hook` run by the last FtpUninitialize, after every client is released
// and before the socket layer is let go; rooms above frame hang their own
// shut-down here. Adding the same hook again changes nothing. False when
// every slot is taken.
bool OnLastUninitialize(void (*hook)());

}  // namespace qnf
