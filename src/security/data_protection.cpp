// Asking for protected data connections: servers that require TLS on data
// connections refuse every transfer of a client that never sent PROT P.
#include "events/events.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "security/security.h"

namespace qnf {

int ProtectDataChannel(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    if (!(client->options & FTP_OPTION_SECURE) || client->dataProtectionSent) return 1;
    DWORD error = GetLastError();
    bool lost = false;
    WithEventsSuppressed(hClient, [&] {
        // A refusal (a server without PBSZ, say) is no reason not to try.
        if (FtpCommandA(hClient, "PBSZ", "0") == FTP_ERROR && GetClientRecord(hClient) == nullptr)
            lost = true;
        else if (FtpCommandA(hClient, "PROT", "P") == FTP_ERROR &&
                 GetClientRecord(hClient) == nullptr)
            lost = true;
    });
    client = GetClientRecord(hClient);
    if (lost || client == nullptr) return 0;
    client->dataProtectionSent = 1;
    SetLastError(error);
    return 1;
}

int SecureDataConnection(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    if (!(client->options & FTP_OPTION_SECURE)) return 1;
    if (EstablishTls(hClient, kDataChannel)) return 1;
    DWORD error = GetLastError();
    ReleaseClient(hClient);
    SetLastError(error);
    return 0;
}

}  // namespace qnf
