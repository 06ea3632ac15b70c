#include "data/data_state.h"

#include <cstdlib>
#include <new>

#include "frame/errors.h"
#include "frame/release.h"

namespace qnf {
namespace {

void ReleaseData(FtpClient* client) {
    if (client->dataPart == nullptr) return;
    std::free(client->dataPart->transferBuffer);
    delete client->dataPart;
    client->dataPart = nullptr;
}

// Nothing of the old connection's transfer stays: no bytes buffered or
// counted, no end of data or read failure held.
void ClearData(FtpClient* client) {
    DataState* data = client->dataPart;
    if (data == nullptr) return;
    data->bytesCopied = 0;
    data->transferStartTime = data->transferEndTime = 0;
    data->bufferedCount = 0;
    data->bufferCursor = data->transferBuffer;
    data->endOfData = 0;
    data->heldReadError = ERROR_FTP_NONE;
}

const RecordPartHooks kDataHooks{ReleaseData, ClearData};

}  // namespace

DataState* DataOf(FtpClient* client) {
    if (client->dataPart == nullptr) {
        auto* data = new (std::nothrow) DataState{};
        char* buffer = static_cast<char*>(std::calloc(1, kDefaultBufferSize));
        if (data == nullptr || buffer == nullptr) {
            delete data;
            std::free(buffer);
            SetLastError(ERROR_FTP_MEMORY);
            return nullptr;
        }
        data->transferBuffer = data->bufferCursor = buffer;
        data->bufferSize = kDefaultBufferSize;
        client->dataPart = data;
        AttachRecordPart(client, kDataPart, &kDataHooks);
    }
    return client->dataPart;
}

const DataState& DataView(const FtpClient* client) {
    static const DataState kDefaults = [] {
        DataState defaults{};
        defaults.bufferSize = kDefaultBufferSize;
        return defaults;
    }();
    return client->dataPart != nullptr ? *client->dataPart : kDefaults;
}

}  // namespace qnf
