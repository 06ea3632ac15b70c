#include "transfers/pool_use.h"

#include <algorithm>
#include <new>

#include "control/reset.h"
#include "event_delivery/raise_event.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/keep_last_error.h"
#include "transfers/session_pool.h"
#include "transfers/transfer_state.h"

namespace qnf {

unsigned ExtraSessionsWanted(const FtpClient* client) {
    const TransferState& transfer = TransferView(client);
    if (!client->loggedIn || transfer.connections <= 1) return 0;
    unsigned wanted = transfer.connections;
    if (transfer.sessionCap != 0) wanted = std::min(wanted, transfer.sessionCap);
    return wanted > 1 ? wanted - 1 : 0;
}

SessionPool* PoolOf(FtpClient* client) {
    TransferState* transfer = TransferOf(client);
    if (transfer == nullptr) return nullptr;
    if (transfer->pool == nullptr) {
        transfer->pool = new (std::nothrow) SessionPool();
        if (transfer->pool == nullptr) SetLastError(ERROR_FTP_MEMORY);
    }
    return transfer->pool;
}

void NoteRefusals(FtpClient* client, unsigned asked, unsigned refused) {
    if (refused == 0 || client->transferPart == nullptr) return;
    unsigned allowed = 1 + (asked > refused ? asked - refused : 0);
    TransferState& transfer = *client->transferPart;
    transfer.sessionCap =
        transfer.sessionCap == 0 ? allowed : std::min(transfer.sessionCap, allowed);
}

namespace {

void MarkBeside(HCLIENT hClient, BOOL beside) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return;
    client->besideOtherSessions = beside;
}

}  // namespace

void EndCancel(HCLIENT hClient, bool ended) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr || !client->canceled) return;
    client->canceled = 0;
    if (!ended) return;
    if (client->outOfStep || client->replyPending) {
        KeepLastError error;
        if (ResetControlConnection(hClient) == FTP_ERROR) return;
    }
    KeepLastError error;
    RaiseEvent(hClient, FTP_EVENT_CANCEL, ERROR_FTP_CANCELED);
}

BesidePool::BesidePool(HCLIENT hClient, bool beside) : hClient_(hClient), beside_(beside) {
    if (beside_) MarkBeside(hClient_, 1);
}

BesidePool::~BesidePool() {
    if (beside_) MarkBeside(hClient_, 0);
}

}  // namespace qnf
