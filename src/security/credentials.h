// A channel's credentials and security context.
#pragma once

#include "frame/client.h"
#include "security/provider.h"
#include "security/tls_state.h"

namespace qnf {

// The channel's handles, null when it has none.
inline sp::CredHandle* ChannelCredentials(FtpClient* client, int channel) {
    if (client->tlsPart == nullptr) return nullptr;
    return static_cast<sp::CredHandle*>(TlsChannel(client, channel).credentials);
}
inline sp::CtxtHandle* ChannelContext(FtpClient* client, int channel) {
    if (client->tlsPart == nullptr) return nullptr;
    return static_cast<sp::CtxtHandle*>(TlsChannel(client, channel).context);
}

// Outbound credentials for the channel: fresh ones, whose data connections
// are given the control channel's session to resume, or, on a provider that
// resumes by itself, the control channel's own for the data channel. 1, or 0
// with the error set.
int AcquireClientCredentials(FtpClient& client, int channel);
// The server asked for a client certificate: 1 when credentials with one
// from the personal store are in place.
int ChooseClientCertificate(FtpClient& client, int channel);

// Deletes the context (its keys are cleansed) and frees the credentials.
int ReleaseSecurityContext(FtpClient& client, int channel);
// Deletes the channel's context and empties its buffers.
void DropChannelContext(FtpClient* client, int channel);

}  // namespace qnf
