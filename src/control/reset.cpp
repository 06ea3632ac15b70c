// FtpReset: discard what the server still sends, then prove with NOOP that
// command and reply are in step.
#include "control/reset.h"

#include <cstdint>

#include "control/protocol.h"
#include "frame/deadline.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/keep_last_error.h"
#include "net/channel.h"
#include "net/sockets.h"
#include "net/wait.h"

using namespace qnf;

namespace {

constexpr int kDrainChunk = 256;

enum class Drain { kQuiet, kStillSending, kGone };

// Reads and drops whatever arrives until the connection has been quiet for
// one second, for at most the time-out: a server that never stops talking is
// not waited for.
//
// The socket is read directly, past the control channel, even when TLS
// protects it: the bytes are thrown away unread, whole records included. A
// TLS connection drained of records cannot decrypt what follows, so its NOOP
// fails and the connection is rebuilt, which is the dependable way back into
// step after an interrupted transfer. Do not route this through the channel.
Drain DrainControlConnection(FtpClient& client) {
    // Reply bytes the channel already holds are as stale as those in the socket.
    DiscardBufferedBytes(&client, kControlChannel);
    const Deadline deadline = Deadline::FromTimeout(client.timeout, ZeroMeans::kDefaultTimeout);
    for (;;) {
        switch (WaitForSocket(client, client.controlSocket, WaitDirection::kRead, kDrainWait)) {
            case WaitResult::kReady:
                break;
            case WaitResult::kGone:
                return Drain::kGone;
            default:
                // The wait is not guarded: a handler that ran while nothing came
                // shows only here.
                return ClientGone(client) ? Drain::kGone : Drain::kQuiet;
        }
        char discard[kDrainChunk];
        if (net::recv(client.controlSocket, discard, sizeof discard, 0) < 1) return Drain::kQuiet;
        if (deadline.Expired()) return Drain::kStillSending;
    }
}

}  // namespace

namespace qnf {

int ResetControlConnection(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    if (client->blocking || client->dataSocket != -1) return FailFtpError(ERROR_FTP_BLOCKED);
    // The rest of a reply that was cut off may sit in a layer's buffers too
    // (TLS), where draining raw bytes cannot reach it and would cut its
    // records: only a new connection is surely in step.
    bool cutOff = client->outOfStep != 0;
    client->outOfStep = 0;
    if (cutOff && !ChannelDrainsRaw(client, kControlChannel)) return ResynchronizeClient(hClient);
    client->blocking = 1;
    Drain drained;
    {
        KeepLastError before;  // a quiet second is the drain's normal end, not a failure
        drained = DrainControlConnection(*client);
        if (drained == Drain::kGone) {
            before.Drop();
            return FTP_ERROR;
        }
    }
    client->blocking = 0;
    client->restartPending = 0;
    client->replyPending = 0;
    if (drained == Drain::kStillSending) return ResynchronizeClient(hClient);
    int code = SendCommand(hClient, "NOOP", nullptr);
    if (code == FTP_ERROR) return ResynchronizeClient(hClient);
    return code;
}

}  // namespace qnf

extern "C" {

QNFAPI INT FtpReset(HCLIENT hClient) {
    ClientUse use(hClient);
    return ResetControlConnection(hClient);
}

}  // extern "C"
