// The transfers part of a client record: what the last whole-file transfer
// copies, for its status, and the extra sessions a transfer may use.
#pragma once

#include <atomic>
#include <cstdint>

#include "frame/client.h"

namespace qnf {

class SessionPool;  // transfers/session_pool.h

// The figures of a transfer spread over several connections, which the
// client's own data counters cannot give.
struct WholeFileFigures {
    bool active;                                   // set by the last transfer that used the pool
    const std::atomic<std::uint64_t>* liveCopied;  // every connection's bytes, while it runs
    std::uint64_t copied;                          // its bytes, once it ended
    std::uint32_t startTime;                       // ticks
    std::uint32_t endTime;                         // ticks; 0 while it runs
    std::uint32_t ownStartTime;                    // the client's own data start time when it ended
};

struct TransferState {
    std::uint64_t bytesTotal;  // the file's length when known, else 0
    DWORD verifyAlgorithm;     // FTP_HASH_* asked by FtpSetTransferVerification; 0: off
    DWORD lastVerify;          // FTP_VERIFY_* of the last whole-file transfer
    bool extraSession;         // an extra session of another client: it opens none of its own
    char localFileName[kPathWidth];
    char remoteFileName[kPathWidth];

    std::uint32_t connections;  // transfer connections asked for; 0 or 1: one
    std::uint32_t
        sessionCap;         // sessions this server allowed at most (own one counted); 0: none seen
    SessionPool* pool;      // the extra sessions, made when a transfer first needs them
    bool poolInUse;         // a transfer is running over them
    std::uint32_t warming;  // sessions asked to open ahead of a transfer
    WholeFileFigures whole;
};

// The client's transfers part, made the first time a whole-file transfer
// starts; from then on it goes with the record, and a rebuilt connection
// forgets the total. Null with ERROR_FTP_MEMORY when it cannot be made.
TransferState* TransferOf(FtpClient* client);

// The part as it stands, without making it: nothing named, no total.
const TransferState& TransferView(const FtpClient* client);

}  // namespace qnf
