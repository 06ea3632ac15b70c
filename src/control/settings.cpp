// Client settings and counters: time-out, transfer buffer, proxy type, and
// the bytes and time of the last data connection.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "frame/counts.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/library.h"

namespace qnf {
namespace {

constexpr INT kLongestTimeout = 600;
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
void CarryBufferedBytes(FtpClient* client, char* block) {
    std::uint32_t count = client->bufferedCount;
    bool writing = client->dataKind != FTP_FILE_READ;
    const char* first = writing ? client->bufferCursor - count : client->bufferCursor;
    if (count > 0) std::memcpy(block, first, count);
    client->bufferCursor = writing ? block + count : block;
}

}  // namespace
}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpGetTimeout(HCLIENT hClient) {
    ClientUse use(hClient);
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    return static_cast<INT>(client->timeout);
}

QNFAPI INT FtpSetTimeout(HCLIENT hClient, INT nTimeout) {
    ClientUse use(hClient);
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    if (nTimeout < 0) return FailWithError(ERROR_FTP_PARAMETER);
    client->timeout =
        static_cast<std::uint32_t>(nTimeout > kLongestTimeout ? kLongestTimeout : nTimeout);
    return 0;
}

QNFAPI INT FtpGetBufferSize(HCLIENT hClient) {
    ClientUse use(hClient);
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    return static_cast<INT>(client->bufferSize);
}

QNFAPI INT FtpSetBufferSize(HCLIENT hClient, INT nSize) {
    ClientUse use(hClient);
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    if (nSize < 0) return FailWithError(ERROR_FTP_PARAMETER);
    std::lock_guard<platform::RecursiveLock> guard(Library().lock);
    std::uint32_t size = ChooseBufferSize(nSize, client->bufferedCount);
    if (size < client->bufferedCount) return FailWithError(ERROR_FTP_PARAMETER);
    auto* block = static_cast<char*>(std::calloc(1, size));
    if (block == nullptr) return FailWithError(ERROR_FTP_MEMORY);
    CarryBufferedBytes(client, block);
    std::free(client->transferBuffer);
    client->transferBuffer = block;
    client->bufferSize = size;
    return static_cast<INT>(size);
}

QNFAPI INT FtpGetProxyType(HCLIENT hClient) {
    ClientUse use(hClient);
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    return static_cast<INT>(client->proxyType);
}

QNFAPI DWORD FtpGetBytesCopied(HCLIENT hClient) {
    ClientUse use(hClient);
    ClientLookup client(hClient);
    if (!client) return static_cast<DWORD>(FTP_ERROR);
    return SaturateToDword(client->bytesCopied);
}

QNFAPI uint64_t FtpGetBytesCopiedEx(HCLIENT hClient) {
    ClientLookup client(hClient);
    if (!client) return UINT64_MAX;
    return client->bytesCopied;
}

QNFAPI DWORD FtpGetTransferTime(HCLIENT hClient) {
    ClientUse use(hClient);
    ClientLookup client(hClient);
    if (!client) return 0;
    // The end time is 0 while the connection is open, and both times are 0
    // before the first one; tick arithmetic is modulo 2^32.
    if (client->transferEndTime != 0) return client->transferEndTime - client->transferStartTime;
    if (client->transferStartTime != 0 && client->dataSocket != -1)
        return platform::TickCount() - client->transferStartTime;
    return 0;
}

}  // extern "C"
