#include "transfers/transfer_state.h"

#include "frame/release.h"
#include "transfers/session_pool.h"

namespace qnf {
namespace {

void ReleaseTransfer(FtpClient* client) {
    if (TransferState* transfer = client->transferPart; transfer != nullptr && transfer->pool) {
        // Under the library lock, which the workers need to end: they close
        // their sessions on their own.
        transfer->pool->Close(false);
        delete transfer->pool;
        transfer->pool = nullptr;
    }
    DropPart(client, &FtpClient::transferPart);
}

// The extra sessions are connections of their own: a rebuilt control
// connection leaves them as they are.
void ClearTransfer(FtpClient* client) {
    if (client->transferPart != nullptr) client->transferPart->bytesTotal = 0;
}

const RecordPartHooks kTransferHooks{ReleaseTransfer, ClearTransfer};

}  // namespace

TransferState* TransferOf(FtpClient* client) {
    return MakePart(client, &FtpClient::transferPart, kTransferPart, &kTransferHooks);
}

const TransferState& TransferView(const FtpClient* client) {
    return ViewPart(client, &FtpClient::transferPart);
}

}  // namespace qnf
