#include "frame/release.h"

#include <cstdlib>

#include "listing/entry_list.h"
#include "net/channel.h"
#include "platform/kernel.h"
#include "security/security.h"

namespace qnf {
namespace {

template <typename T>
void FreeAndClear(T*& p) {
    std::free(p);
    p = nullptr;
}

}  // namespace

void ReleaseOwnedResources(FtpClient* client) {
    for (SecureChannel& channel : client->channel) {
        if (channel.cipherBuffer)
            platform::SecureZeroMemory(channel.cipherBuffer, kChannelBufferSize);
        if (channel.plainBuffer)
            platform::SecureZeroMemory(channel.plainBuffer, kChannelBufferSize);
        FreeAndClear(channel.cipherBuffer);
        FreeAndClear(channel.plainBuffer);
    }
    FreeAndClear(client->issuerText);
    FreeAndClear(client->issuerTextWide);
    FreeAndClear(client->subjectText);
    FreeAndClear(client->subjectTextWide);
    FreeListingEntries(client);
    if (client->notifyWindow != nullptr && client->previousWindowProc != nullptr)
        QnfWinSetWindowProc(client->notifyWindow, client->previousWindowProc);
    // A channel that finished its handshake says goodbye before its socket
    // closes; then keys and credentials go.
    bool tls =
        client->channel[0].credentials != nullptr || client->channel[1].credentials != nullptr;
    CloseChannel(client->handle, kControlChannel, ChannelEnding::kGoodbye);
    CloseChannel(client->handle, kDataChannel, ChannelEnding::kGoodbye);
    if (tls) {
        ReleaseSecurityContext(client->handle, kControlChannel);
        ReleaseSecurityContext(client->handle, kDataChannel);
    }
}

void WipeSecrets(FtpClient* client) {
    platform::SecureZeroMemory(client->password, sizeof client->password);
    platform::SecureZeroMemory(client->account, sizeof client->account);
    platform::SecureZeroMemory(client->proxyPassword, sizeof client->proxyPassword);
}

}  // namespace qnf
