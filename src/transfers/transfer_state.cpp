/*
 * Ties the transfer figures to the client record: the part is made on demand, and the hooks
 * registered with it drop it or clear its total.
 */
#include "transfers/transfer_state.h"

#include "frame/release.h"

namespace qnf {
namespace {

void ReleaseTransfer(FtpClient* client) {
    DropPart(client, &FtpClient::transferPart);
}

// The file names stay; only the total is forgotten.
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
