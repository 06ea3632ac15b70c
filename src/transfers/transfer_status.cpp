// FtpGetTransferStatus: the figures of the current or last transfer.
#include <cstring>
#include <iterator>

#include "data/data_state.h"
#include "frame/counts.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"
#include "platform/kernel.h"
#include "transfers/transfer_state.h"

namespace qnf {
namespace {

// Seconds still needed at the average rate. Nothing can be estimated without
// a known total, or once more has been copied than was expected.
DWORD EstimatedSeconds(std::uint64_t total, std::uint64_t copied, std::uint64_t rate) {
    // Given in seconds, as a placeholder while no rate can be worked out.
    constexpr DWORD kNoRateYet = 3600;
    if (total == 0 || copied > total) return 0;
    // The rate is a whole number, so 5 bytes in 10 seconds gives 0. This check also keeps the
    // division below from dividing by zero.
    if (copied == 0 || rate == 0) return kNoRateYet;
    // With 10,000,000 bytes in total, 4,000,000 copied and 500,000 per second, 6,000,000 remain
    // and the answer is 12 seconds.
    return SaturateToDword((total - copied) / rate);
}

template <typename Wide, typename Narrow>
void WidenNames(const Narrow& narrow, Wide& wide) {
    // std::size counts array elements; sizeof would give bytes, twice the room there is in UTF-16
    // units.
    Utf8ToUtf16(narrow.szLocalFile, wide.szLocalFile, std::size(wide.szLocalFile));
    Utf8ToUtf16(narrow.szRemoteFile, wide.szRemoteFile, std::size(wide.szRemoteFile));
}

}  // namespace

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI BOOL FtpGetTransferStatusExA(HCLIENT hClient, LPFTPTRANSFERSTATUSEX lpTransferStatus) {
    ClientLookup client(hClient);
    if (!client) return 0;
    if (lpTransferStatus == nullptr) return FailZero(ERROR_FTP_PARAMETER);

    FTPTRANSFERSTATUSEX& status = *lpTransferStatus;
    std::memset(&status, 0, sizeof status);
    const TransferState& transfer = TransferView(client);
    CopyText(status.szLocalFile, sizeof status.szLocalFile, transfer.localFileName);
    CopyText(status.szRemoteFile, sizeof status.szRemoteFile, transfer.remoteFileName);
    status.qwBytesTotal = transfer.bytesTotal;
    const DataState& data = DataView(client);
    status.qwBytesCopied = data.bytesCopied;
    std::uint32_t start = data.transferStartTime;
    std::uint32_t end = data.transferEndTime;
    // A transfer over several connections reports all of them, until the
    // client's own connection starts another.
    const WholeFileFigures& whole = transfer.whole;
    if (whole.active &&
        (whole.liveCopied != nullptr || data.transferStartTime == whole.ownStartTime)) {
        status.qwBytesCopied =
            whole.liveCopied != nullptr ? whole.liveCopied->load() : whole.copied;
        start = whole.startTime;
        end = whole.endTime;
    }
    if (start == 0) return 1;  // no data connection yet

    // Unsigned differences: the tick counter's wrap-around cancels out.
    if (end == 0) end = platform::TickCount();
    status.dwTimeElapsed = (end - start) / 1000;
    if (status.dwTimeElapsed == 0) return 1;
    status.qwBytesPerSecond = status.qwBytesCopied / status.dwTimeElapsed;
    status.dwTimeEstimated =
        EstimatedSeconds(status.qwBytesTotal, status.qwBytesCopied, status.qwBytesPerSecond);
    return 1;
}

// Fills the structure with 32-bit counts from the 64-bit one. Rate and estimate are taken over,
// not worked out again from the narrowed counts, so large files do not distort them.
QNFAPI BOOL FtpGetTransferStatusA(HCLIENT hClient, LPFTPTRANSFERSTATUS lpTransferStatus) {
    ClientUse use(hClient);
    // Passing null on lets the handle be checked first, so a bad handle is reported ahead of the
    // missing structure.
    if (lpTransferStatus == nullptr) return FtpGetTransferStatusExA(hClient, nullptr);
    FTPTRANSFERSTATUSEX full;
    if (!FtpGetTransferStatusExA(hClient, &full)) return 0;
    FTPTRANSFERSTATUS& status = *lpTransferStatus;
    std::memset(&status, 0, sizeof status);
    status.dwBytesTotal = SaturateToDword(full.qwBytesTotal);
    status.dwBytesCopied = SaturateToDword(full.qwBytesCopied);
    status.dwBytesPerSecond = SaturateToDword(full.qwBytesPerSecond);
    status.dwTimeElapsed = full.dwTimeElapsed;
    status.dwTimeEstimated = full.dwTimeEstimated;
    // Copies as many bytes as the target holds, so the source array must be at least that large.
    std::memcpy(status.szLocalFile, full.szLocalFile, sizeof status.szLocalFile);
    std::memcpy(status.szRemoteFile, full.szRemoteFile, sizeof status.szRemoteFile);
    return 1;
}

QNFAPI BOOL FtpGetTransferStatusExW(HCLIENT hClient, LPFTPTRANSFERSTATUSEXW lpTransferStatus) {
    ClientUse use(hClient);
    if (lpTransferStatus == nullptr) return FtpGetTransferStatusExA(hClient, nullptr);
    FTPTRANSFERSTATUSEX narrow;
    if (!FtpGetTransferStatusExA(hClient, &narrow)) return 0;
    // The caller's structure is touched only after the narrow call succeeded; on failure it keeps
    // its old contents.
    FTPTRANSFERSTATUSEXW& status = *lpTransferStatus;
    std::memset(&status, 0, sizeof status);
    status.qwBytesTotal = narrow.qwBytesTotal;
    status.qwBytesCopied = narrow.qwBytesCopied;
    status.qwBytesPerSecond = narrow.qwBytesPerSecond;
    status.dwTimeElapsed = narrow.dwTimeElapsed;
    status.dwTimeEstimated = narrow.dwTimeEstimated;
    WidenNames(narrow, status);
    return 1;
}

QNFAPI BOOL FtpGetTransferStatusW(HCLIENT hClient, LPFTPTRANSFERSTATUSW lpTransferStatus) {
    ClientUse use(hClient);
    if (lpTransferStatus == nullptr) return FtpGetTransferStatusExA(hClient, nullptr);
    FTPTRANSFERSTATUS narrow;
    // Goes through the 32-bit variant, so the counts arrive already narrowed and only the names
    // need converting.
    if (!FtpGetTransferStatusA(hClient, &narrow)) return 0;
    FTPTRANSFERSTATUSW& status = *lpTransferStatus;
    std::memset(&status, 0, sizeof status);
    status.dwBytesTotal = narrow.dwBytesTotal;
    status.dwBytesCopied = narrow.dwBytesCopied;
    status.dwBytesPerSecond = narrow.dwBytesPerSecond;
    status.dwTimeElapsed = narrow.dwTimeElapsed;
    status.dwTimeEstimated = narrow.dwTimeEstimated;
    WidenNames(narrow, status);
    return 1;
}

}  // extern "C"
