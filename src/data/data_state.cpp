#include "data/data_state.h"

#include <cstdlib>

#include "frame/errors.h"
#include "frame/release.h"

namespace qnf {
namespace {

void ReleaseData(FtpClient* client) {
    if (client->dataPart != nullptr) std::free(client->dataPart->transferBuffer);
    DropPart(client, &FtpClient::dataPart);
}

// Nothing of the old connection's transfer stays: no bytes buffered or
// counted, no end of data or read failure held, no listing open. A new
// control connection may take the extended commands again.
void ClearData(FtpClient* client) {
    DataState* data = client->dataPart;
    if (data == nullptr) return;
    data->bytesCopied = 0;
    data->transferStartTime = data->transferEndTime = 0;
    data->bufferedCount = 0;
    data->bufferCursor = data->transferBuffer;
    data->endOfData = 0;
    data->heldReadError = ERROR_FTP_NONE;
    data->sendFailure = ERROR_FTP_NONE;
    data->listing = 0;
    data->extendedRefused = 0;
}

const RecordPartHooks kDataHooks{ReleaseData, ClearData};

}  // namespace

DataState* DataOf(FtpClient* client) {
    DataState* data = MakePart(client, &FtpClient::dataPart, kDataPart, &kDataHooks);
    if (data == nullptr || data->transferBuffer != nullptr) return data;
    // Its buffer is made with it; a part left without one (memory ran out)
    // tries again on the next call.
    data->transferBuffer = static_cast<char*>(std::calloc(1, data->bufferSize));
    if (data->transferBuffer == nullptr) {
        SetLastError(ERROR_FTP_MEMORY);
        return nullptr;
    }
    data->bufferCursor = data->transferBuffer;
    return data;
}

const DataState& DataView(const FtpClient* client) {
    return ViewPart(client, &FtpClient::dataPart);
}

}  // namespace qnf
