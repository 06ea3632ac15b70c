// The transfers part of a client record: what the last whole-file transfer
// copies, for its status.
#pragma once

#include <cstdint>

#include "frame/client.h"

namespace qnf {

struct TransferState {
    std::uint64_t bytesTotal;  // the file's length when known, else 0
    char localFileName[kPathWidth];
    char remoteFileName[kPathWidth];
};

// The client's transfers part, made the first time a whole-file transfer
// starts; from then on it goes with the record, and a rebuilt connection
// forgets the total. Null with ERROR_FTP_MEMORY when it cannot be made.
TransferState* TransferOf(FtpClient* client);

// The part as it stands, without making it: nothing named, no total.
const TransferState& TransferView(const FtpClient* client);

}  // namespace qnf
