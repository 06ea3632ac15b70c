#include "control/proxy_steps.h"

#include "control/control_state.h"
#include "control/protocol.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "platform/kernel.h"

namespace qnf {
namespace {

constexpr INT kNeedPassword = 331;

// USER with the proxy user and, only when the proxy asks for it, PASS with
// the proxy password; *passwordSent tells which. False when a command failed.
bool LogInToProxy(HCLIENT hClient, bool* passwordSent) {
    *passwordSent = false;
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return false;
    INT rc = SendCommand(hClient, "USER", client->proxyUserName);
    if (rc != kNeedPassword) return rc != FTP_ERROR;
    if ((client = GetClientRecord(hClient)) == nullptr) return false;
    *passwordSent = true;
    rc = SendCommand(hClient, "PASS", client->proxyPassword);
    // The command line still holds the secret after it was sent.
    if ((client = GetClientRecord(hClient)) != nullptr && client->controlPart != nullptr)
        platform::SecureZeroMemory(client->controlPart->commandLine,
                                   sizeof client->controlPart->commandLine);
    return rc != FTP_ERROR;
}

}  // namespace

int RunProxySteps(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    bool passwordSent = false;
    switch (client->proxyType) {
        case FTP_PROXY_LOGIN:
            return LogInToProxy(hClient, &passwordSent);
        case FTP_PROXY_OPEN:
            return SendCommand(hClient, "OPEN", client->hostName) != FTP_ERROR;
        case FTP_PROXY_SITE:
            // A proxy that let us in without a password gets no SITE either.
            if (!LogInToProxy(hClient, &passwordSent)) return 0;
            if (!passwordSent) return 1;
            if ((client = GetClientRecord(hClient)) == nullptr) return 0;
            return SendCommand(hClient, "SITE", client->hostName) != FTP_ERROR;
        case FTP_PROXY_OTHER:
            client->loggedIn = 1;
            return 1;
        default:  // FTP_PROXY_USER: the login names the remote host
            return 1;
    }
}

}  // namespace qnf
