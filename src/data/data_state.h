// The data part of a client record: the transfer buffer of the data stream
// and what the last data connection moved.
#pragma once

#include <cstdint>

#include "frame/client.h"
#include "qnfcli32.h"

namespace qnf {

constexpr std::uint32_t kDefaultBufferSize = 4096;

struct DataState {
    DWORD dataKind;  // FTP_FILE_* of the open or last data stream
    char* transferBuffer;
    char* bufferCursor;  // download: the next byte to hand out; upload: after the last waiting
    std::uint32_t bufferSize = kDefaultBufferSize;
    std::uint32_t bufferedCount;
    BOOL endOfData;
    DWORD heldReadError;  // a read failure after bytes were handed out, for the next read
    DWORD sendFailure;    // a send failed, not for want of time: the close reports the upload cut
    std::uint64_t bytesCopied;
    std::uint32_t transferStartTime;  // ticks; 0 before the first data connection
    std::uint32_t transferEndTime;    // ticks; 0 while the connection is open
    BOOL listing;                     // the open data connection is a listing's
    BOOL extendedRefused;             // the server refused EPSV or EPRT: PASV and PORT from now on
};

// Whether a stream of `kind` (FTP_FILE_*) sends: every kind but a download.
inline bool IsWriteKind(DWORD kind) {
    return kind != FTP_FILE_READ;
}

// The client's data part, made with a transfer buffer of the default size the
// first time it is needed; from then on it goes with the record, and a rebuilt
// connection starts it afresh (the buffer stays). Null with ERROR_FTP_MEMORY
// when it cannot be made.
DataState* DataOf(FtpClient* client);

// The part as it stands, without making it: no buffer of the default size,
// nothing copied, while there is none.
const DataState& DataView(const FtpClient* client);

}  // namespace qnf
