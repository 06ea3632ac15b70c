#include "frame/release.h"

#include <openssl/crypto.h>

#include <cstdlib>

#include "listing/entry_list.h"
#include "net/sockets.h"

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
        if (channel.cipherBuffer) OPENSSL_cleanse(channel.cipherBuffer, kChannelBufferSize);
        if (channel.plainBuffer) OPENSSL_cleanse(channel.plainBuffer, kChannelBufferSize);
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
    if (client->controlSocket != -1) net::closesocket(client->controlSocket);
    client->controlSocket = -1;
    if (client->dataSocket != -1) net::closesocket(client->dataSocket);
    client->dataSocket = -1;
}

void WipeSecrets(FtpClient* client) {
    OPENSSL_cleanse(client->password, sizeof client->password);
    OPENSSL_cleanse(client->account, sizeof client->account);
    OPENSSL_cleanse(client->proxyPassword, sizeof client->proxyPassword);
}

}  // namespace qnf
