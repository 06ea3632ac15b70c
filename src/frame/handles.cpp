#include "frame/handles.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "frame/errors.h"
#include "frame/keep_last_error.h"
#include "frame/library.h"
#include "frame/release.h"
#include "frame/socket_library.h"

namespace qnf {
namespace {

FtpClient* g_slots[kHandleSlots];

// Slot of a handle, as an unsigned number so that a handle below the base
// gives a huge slot.
std::uint32_t SlotOf(HCLIENT hClient) {
    return static_cast<std::uint32_t>(hClient) - static_cast<std::uint32_t>(HandleBase());
}

void SetDefaults(FtpClient* client, HCLIENT handle, std::uint32_t slot) {
    client->handle = handle;
    client->slot = slot;
    client->ownerThread = platform::CurrentThreadId();
    client->controlSocket = -1;
    client->dataSocket = -1;
    client->serverType = -1;
    client->timeout = kDefaultTimeout;
}

// The calling thread's record of a handle, not yet released; under the lock.
FtpClient* OwnRecord(HCLIENT hClient) {
    std::uint32_t slot = SlotOf(hClient);
    if (slot >= kHandleSlots) return nullptr;
    FtpClient* client = g_slots[slot];
    if (client == nullptr || client->releaseDeferred ||
        client->ownerThread != platform::CurrentThreadId())
        return nullptr;
    return client;
}

// Tears the record down; under the lock, on the owner thread. The record
// stays in its slot (and can be looked up) while its resources go.
void ReleaseNow(FtpClient* client) {
    client->releaseDeferred = 0;
    client->useCount = 0;
    client->inEvent = 0;
    ReleaseOwnedResources(client);  // sockets, TLS, listing, window, while still in the slot
    g_slots[client->slot] = nullptr;
    NetCleanup();
    WipeSecrets(client);
    std::free(client);
}

}  // namespace

HCLIENT HandleBase() {
    return Library().handleBase;
}

FtpClient* GetClientRecord(HCLIENT hClient) {
    FtpClient* found = nullptr;
    {
        std::lock_guard<platform::RecursiveLock> guard(Library().lock);
        found = OwnRecord(hClient);
    }
    if (found == nullptr) SetLastError(ERROR_FTP_HANDLE);
    return found;
}

bool ClientGone(const FtpClient& client) {
    bool gone;
    {
        std::lock_guard<platform::RecursiveLock> guard(Library().lock);
        gone = OwnRecord(client.handle) != &client;
    }
    if (gone) SetLastError(ERROR_FTP_HANDLE);
    return gone;
}

ClientUse::ClientUse(HCLIENT hClient) {
    std::lock_guard<platform::RecursiveLock> guard(Library().lock);
    client_ = OwnRecord(hClient);
    if (client_ != nullptr) ++client_->useCount;
}

ClientUse::~ClientUse() {
    if (client_ == nullptr) return;
    std::lock_guard<platform::RecursiveLock> guard(Library().lock);
    // A record torn down meanwhile was freed by the release itself, which
    // happens only when no use is left: this use still counts, so the record
    // is here.
    if (--client_->useCount == 0 && client_->releaseDeferred) {
        KeepLastError callResult;  // the call's own result stands
        ReleaseNow(client_);
    }
}

HCLIENT AllocateClient() {
    std::lock_guard<platform::RecursiveLock> guard(Library().lock);
    if (!IsInitialized()) {
        // No FtpInitialize yet: the socket layer is not started either.
        SetLastError(ERROR_FTP_NETWORK);
        return INVALID_CLIENT;
    }
    std::uint32_t slot = 0;
    while (slot < kHandleSlots && g_slots[slot] != nullptr) ++slot;
    if (slot == kHandleSlots) {
        SetLastError(ERROR_FTP_NOHANDLES);
        return INVALID_CLIENT;
    }
    if (NetStartup() != 0) {
        SetLastError(ERROR_FTP_NETWORK);
        return INVALID_CLIENT;
    }
    auto* client = static_cast<FtpClient*>(std::calloc(1, sizeof(FtpClient)));
    if (client == nullptr) {
        NetCleanup();
        SetLastError(ERROR_FTP_MEMORY);
        return INVALID_CLIENT;
    }
    HCLIENT handle = HandleBase() + static_cast<HCLIENT>(slot);
    SetDefaults(client, handle, slot);
    // The parts of the rooms above (the transfer buffer, the TLS buffers, ...)
    // are made by their owners when the client first needs them.
    g_slots[slot] = client;
    return handle;
}

void ReleaseClient(HCLIENT hClient) {
    std::lock_guard<platform::RecursiveLock> guard(Library().lock);
    std::uint32_t slot = SlotOf(hClient);
    if (slot >= kHandleSlots || g_slots[slot] == nullptr) return;
    FtpClient* client = g_slots[slot];
    client->inEvent = 0;
    if (client->ownerThread != platform::CurrentThreadId() || client->releaseDeferred) return;
    if (client->useCount > 0) {
        client->releaseDeferred = 1;
        return;
    }
    ReleaseNow(client);
}

void ReleaseEveryClient() {
    std::lock_guard<platform::RecursiveLock> guard(Library().lock);
    for (FtpClient*& slot : g_slots) {
        FtpClient* client = slot;
        if (client == nullptr || client->releaseDeferred) continue;
        if (client->useCount > 0) {
            // Its owner is inside a call on it: the record must outlive that
            // call, which frees it on the way out.
            client->releaseDeferred = 1;
            continue;
        }
        client->ownerThread = platform::CurrentThreadId();
        ReleaseNow(client);
    }
}

HCLIENT FindClientByNotifyWindow(HWND hWnd) {
    {
        std::lock_guard<platform::RecursiveLock> guard(Library().lock);
        for (FtpClient* client : g_slots) {
            if (client != nullptr && client->ownerThread == platform::CurrentThreadId() &&
                client->notifyWindow == hWnd)
                return client->handle;
        }
    }
    SetLastError(ERROR_FTP_HANDLE);
    return INVALID_CLIENT;
}

}  // namespace qnf
