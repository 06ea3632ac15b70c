// FtpReset: discard what the server still sends, then prove with NOOP that
// command and reply are in step.
#include "data/reset.h"

#include "frame/errors.h"
#include "frame/handles.h"
#include "net/sockets.h"
#include "net/wait.h"

using namespace qnf;

namespace {

constexpr int kDrainChunk = 256;

// Reads and drops whatever arrives until the connection has been quiet for
// one second. Returns false when the client went away.
bool DrainControlConnection(HCLIENT hClient) {
    for (;;) {
        FtpClient* client = GetClientRecord(hClient);
        if (client == nullptr) return false;
        if (!WaitForSocket(hClient, client->controlSocket, WaitDirection::kRead, kDrainWait))
            return GetClientRecord(hClient) != nullptr;
        client = GetClientRecord(hClient);
        if (client == nullptr) return false;
        char discard[kDrainChunk];
        if (net::recv(client->controlSocket, discard, sizeof discard, 0) < 1) return true;
    }
}

}  // namespace

extern "C" {

QNFAPI INT FtpReset(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    if (client->blocking || client->dataSocket != -1) return FailWithError(ERROR_FTP_BLOCKED);
    client->blocking = 1;
    DWORD error = GetLastError();
    if (!DrainControlConnection(hClient)) return FTP_ERROR;
    SetLastError(error);  // a quiet second is the drain's normal end, not a failure
    client = GetClientRecord(hClient);
    client->blocking = 0;
    client->restartPending = 0;
    client->replyPending = 0;
    int code = FtpCommandA(hClient, "NOOP", nullptr);
    if (code == FTP_ERROR) return ResynchronizeClient(hClient);
    return code;
}

}  // extern "C"
