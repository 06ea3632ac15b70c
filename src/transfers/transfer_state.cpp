#include "transfers/transfer_state.h"

#include <new>

#include "frame/errors.h"
#include "frame/release.h"

namespace qnf {
namespace {

void ReleaseTransfer(FtpClient* client) {
    delete client->transferPart;
    client->transferPart = nullptr;
}

void ClearTransfer(FtpClient* client) {
    if (client->transferPart != nullptr) client->transferPart->bytesTotal = 0;
}

const RecordPartHooks kTransferHooks{ReleaseTransfer, ClearTransfer};

}  // namespace

TransferState* TransferOf(FtpClient* client) {
    if (client->transferPart == nullptr) {
        client->transferPart = new (std::nothrow) TransferState{};
        if (client->transferPart == nullptr) {
            SetLastError(ERROR_FTP_MEMORY);
            return nullptr;
        }
        AttachRecordPart(client, kTransferPart, &kTransferHooks);
    }
    return client->transferPart;
}

const TransferState& TransferView(const FtpClient* client) {
    static const TransferState kNone{};
    return client->transferPart != nullptr ? *client->transferPart : kNone;
}

}  // namespace qnf
