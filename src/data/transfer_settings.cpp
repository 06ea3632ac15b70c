// The transfer buffer's size, and the bytes and time of the last data
// connection.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "data/data_state.h"
#include "frame/counts.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/library.h"

namespace qnf {
namespace {

constexpr std::uint32_t kSmallestBuffer = 256;
constexpr std::uint32_t kLargestBuffer = 1048576;
constexpr std::uint32_t kBufferStep = 4096;

// nSize 0 asks for the default, or for enough room for what is buffered.
std::uint32_t ChooseBufferSize(INT nSize, std::uint32_t buffered) {
    if (nSize > 0) {
        auto size = static_cast<std::uint32_t>(nSize);
        if (size < kSmallestBuffer) return kSmallestBuffer;
        return size > kLargestBuffer ? kLargestBuffer : size;
    }
    if (buffered == 0) return kDefaultBufferSize;
    std::uint32_t size = (buffered + kBufferStep - 1) / kBufferStep * kBufferStep;
    return size > kLargestBuffer ? kLargestBuffer : size;
}

// Moves the buffered bytes to the start of the new block, with the cursor
// where the data stream expects it: at the next byte to hand out for a
// download, after the last byte waiting to be sent for an upload.
void CarryBufferedBytes(DataState& data, char* block) {
    std::uint32_t count = data.bufferedCount;
    bool writing = data.dataKind != FTP_FILE_READ;
    const char* first = writing ? data.bufferCursor - count : data.bufferCursor;
    if (count > 0) std::memcpy(block, first, count);
    data.bufferCursor = writing ? block + count : block;
}

}  // namespace
}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpGetBufferSize(HCLIENT hClient) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    return static_cast<INT>(DataView(client).bufferSize);
}

QNFAPI INT FtpSetBufferSize(HCLIENT hClient, INT nSize) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    if (nSize < 0) return FailFtpError(ERROR_FTP_PARAMETER);
    std::lock_guard<platform::RecursiveLock> guard(Library().lock);
    DataState* data = DataOf(client);
    if (data == nullptr) return FTP_ERROR;
    std::uint32_t size = ChooseBufferSize(nSize, data->bufferedCount);
    if (size < data->bufferedCount) return FailFtpError(ERROR_FTP_PARAMETER);
    auto* block = static_cast<char*>(std::calloc(1, size));
    if (block == nullptr) return FailFtpError(ERROR_FTP_MEMORY);
    CarryBufferedBytes(*data, block);
    std::free(data->transferBuffer);
    data->transferBuffer = block;
    data->bufferSize = size;
    return static_cast<INT>(size);
}

QNFAPI DWORD FtpGetBytesCopied(HCLIENT hClient) {
    ClientLookup client(hClient);
    if (!client) return static_cast<DWORD>(FTP_ERROR);
    return SaturateToDword(DataView(client).bytesCopied);
}

QNFAPI uint64_t FtpGetBytesCopiedEx(HCLIENT hClient) {
    ClientLookup client(hClient);
    if (!client) return UINT64_MAX;
    return DataView(client).bytesCopied;
}

QNFAPI DWORD FtpGetTransferTime(HCLIENT hClient) {
    ClientLookup client(hClient);
    if (!client) return 0;
    // The end time is 0 while the connection is open, and both times are 0
    // before the first one; tick arithmetic is modulo 2^32.
    const DataState& data = DataView(client);
    if (data.transferEndTime != 0) return data.transferEndTime - data.transferStartTime;
    if (data.transferStartTime != 0 && client->dataSocket != -1)
        return platform::TickCount() - data.transferStartTime;
    return 0;
}

}  // extern "C"
