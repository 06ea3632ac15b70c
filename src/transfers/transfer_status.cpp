// FtpGetTransferStatus: the figures of the current or last transfer.
#include <cstring>
#include <iterator>

#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"
#include "platform/kernel.h"

namespace qnf {
namespace {

// Seconds still needed at the average rate. Nothing can be estimated without
// a known total, or once more has been copied than was expected.
DWORD EstimatedSeconds(DWORD total, DWORD copied, DWORD rate) {
    constexpr DWORD kNoRateYet = 3600;
    if (total == 0 || copied > total) return 0;
    if (copied == 0 || rate == 0) return kNoRateYet;
    return (total - copied) / rate;
}

}  // namespace

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI BOOL FtpGetTransferStatusA(HCLIENT hClient, LPFTPTRANSFERSTATUS lpTransferStatus) {
    ClientLookup client(hClient);
    if (!client) return 0;
    if (lpTransferStatus == nullptr) return Fail(ERROR_FTP_PARAMETER);

    FTPTRANSFERSTATUS& status = *lpTransferStatus;
    std::memset(&status, 0, sizeof status);
    CopyText(status.szLocalFile, sizeof status.szLocalFile, client->localFileName);
    CopyText(status.szRemoteFile, sizeof status.szRemoteFile, client->remoteFileName);
    status.dwBytesTotal = client->bytesTotal;
    status.dwBytesCopied = client->bytesCopied;
    if (client->transferStartTime == 0) return 1;  // no data connection yet

    // Unsigned differences: the tick counter's wrap-around cancels out.
    std::uint32_t end =
        client->transferEndTime != 0 ? client->transferEndTime : platform::TickCount();
    status.dwTimeElapsed = (end - client->transferStartTime) / 1000;
    if (status.dwTimeElapsed == 0) return 1;
    status.dwBytesPerSecond = status.dwBytesCopied / status.dwTimeElapsed;
    status.dwTimeEstimated =
        EstimatedSeconds(status.dwBytesTotal, status.dwBytesCopied, status.dwBytesPerSecond);
    return 1;
}

QNFAPI BOOL FtpGetTransferStatusW(HCLIENT hClient, LPFTPTRANSFERSTATUSW lpTransferStatus) {
    if (lpTransferStatus == nullptr) {
        if (GetClientRecord(hClient) == nullptr) return 0;
        return Fail(ERROR_FTP_PARAMETER);
    }
    FTPTRANSFERSTATUS narrow;
    if (!FtpGetTransferStatusA(hClient, &narrow)) return 0;
    FTPTRANSFERSTATUSW& status = *lpTransferStatus;
    std::memset(&status, 0, sizeof status);
    status.dwBytesTotal = narrow.dwBytesTotal;
    status.dwBytesCopied = narrow.dwBytesCopied;
    status.dwBytesPerSecond = narrow.dwBytesPerSecond;
    status.dwTimeElapsed = narrow.dwTimeElapsed;
    status.dwTimeEstimated = narrow.dwTimeEstimated;
    Utf8ToUtf16(narrow.szLocalFile, status.szLocalFile, std::size(status.szLocalFile));
    Utf8ToUtf16(narrow.szRemoteFile, status.szRemoteFile, std::size(status.szRemoteFile));
    return 1;
}

}  // extern "C"
