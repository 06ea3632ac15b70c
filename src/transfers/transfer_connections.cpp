// FtpSetTransferConnections and FtpGetTransferConnections.
#include "frame/errors.h"
#include "frame/handles.h"
#include "transfers/session_pool.h"
#include "transfers/transfer_state.h"

using namespace qnf;

extern "C" {

QNFAPI INT FtpSetTransferConnections(HCLIENT hClient, UINT nConnections) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    if (nConnections < 1 || nConnections > FTP_MAX_TRANSFER_CONNECTIONS)
        return FailFtpError(ERROR_FTP_PARAMETER);
    TransferState* transfer = TransferOf(client);
    if (transfer == nullptr) return FTP_ERROR;
    if (transfer->poolInUse) return FailFtpError(ERROR_FTP_BLOCKED);
    if (nConnections == transfer->connections) return 0;
    // A new number is a new start: the sessions go, and so does what a
    // server allowed before.
    if (transfer->pool != nullptr) {
        SessionPool* pool = transfer->pool;
        transfer->pool = nullptr;
        pool->Close(true);
        delete pool;
    }
    transfer->sessionCap = 0;
    transfer->connections = nConnections;
    return 0;
}

QNFAPI INT FtpGetTransferConnections(HCLIENT hClient) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    std::uint32_t connections = TransferView(client).connections;
    return connections > 1 ? static_cast<INT>(connections) : 1;
}

}  // extern "C"
