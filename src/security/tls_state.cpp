#include "security/tls_state.h"

#include <cstdlib>

#include "frame/release.h"
#include "net/channel.h"
#include "security/channel_buffers.h"
#include "security/credentials.h"

namespace qnf {
namespace {

// Keys and credentials go after both channels said goodbye, the data
// channel's first (it may use the control channel's credentials); then the
// buffers (wiped as far as they were used) and certificate texts.
void ReleaseTls(FtpClient* client) {
    TlsState* tls = client->tlsPart;
    if (tls == nullptr) return;
    if (tls->channel[0].credentials != nullptr || tls->channel[1].credentials != nullptr) {
        ReleaseSecurityContext(*client, kDataChannel);
        ReleaseSecurityContext(*client, kControlChannel);
    }
    for (SecureChannel& channel : tls->channel) FreeChannelBuffers(channel);
    for (void* text :
         {static_cast<void*>(tls->issuerText), static_cast<void*>(tls->subjectText),
          static_cast<void*>(tls->issuerTextWide), static_cast<void*>(tls->subjectTextWide)})
        std::free(text);
    DropPart(client, &FtpClient::tlsPart);
}

const RecordPartHooks kTlsHooks{ReleaseTls, nullptr};

}  // namespace

TlsState* TlsOf(FtpClient* client) {
    return MakePart(client, &FtpClient::tlsPart, kTlsPart, &kTlsHooks);
}

}  // namespace qnf
