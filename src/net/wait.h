// The one network wait of the library: until a socket is readable or
// writable, bounded by the client's time-out. Each user has its own rules.
// The wait reports how it ended; raising an event about it is the caller's
// business.
#pragma once

#include <cstdint>

#include "frame/client.h"
#include "frame/deadline.h"
#include "qnfcli32.h"

namespace qnf {

// kConnect waits for a connect under way: writable once made, or in the
// exception set, where Winsock reports one that failed.
enum class WaitDirection { kRead, kWrite, kConnect };

enum class WaitResult {
    kReady,     // the socket is ready
    kTimedOut,  // the limit passed (the rules' time-out error is set)
    kCanceled,  // FtpCancel ran meanwhile (ERROR_FTP_CANCELED is set)
    kGone,      // a handler released the client meanwhile (ERROR_FTP_HANDLE)
    kFailed,    // the wait itself failed (the rules' failure error is set)
};

struct WaitRules {
    ZeroMeans zero = ZeroMeans::kNoLimit;  // what a time-out of 0 means
    std::uint32_t fixedSeconds = 0;        // non-zero: this limit, whatever the time-out
    bool guarded = false;                  // blocking flag while waiting, canceled flag after
    bool clearsCanceled = false;           // clears the canceled flag when the wait starts
    DWORD timeoutError = ERROR_FTP_TIMEOUT;
    DWORD failureError = ERROR_FTP_READ;
};

// The users of the wait.
inline constexpr WaitRules kConnectWait{.zero = ZeroMeans::kDefaultTimeout,
                                        .timeoutError = ERROR_FTP_CONNECT,
                                        .failureError = ERROR_FTP_CONNECT};
inline constexpr WaitRules kCommandSendWait{.zero = ZeroMeans::kDefaultTimeout,
                                            .failureError = ERROR_FTP_WRITE};
inline constexpr WaitRules kReplyReadWait{.zero = ZeroMeans::kDefaultTimeout};
inline constexpr WaitRules kAcceptWait{.zero = ZeroMeans::kDefaultTimeout,
                                       .failureError = ERROR_FTP_ACCEPT};
inline constexpr WaitRules kDataReadWait{.guarded = true};
inline constexpr WaitRules kDataWriteWait{.guarded = true, .failureError = ERROR_FTP_WRITE};
inline constexpr WaitRules kDrainWait{.fixedSeconds = 1};
inline constexpr WaitRules kHandshakeWait{};
inline constexpr WaitRules kSecureReadWait{.guarded = true, .clearsCanceled = true};
inline constexpr WaitRules kSecureWriteWait{
    .guarded = true, .clearsCanceled = true, .failureError = ERROR_FTP_WRITE};

// Waits at most 10 ms for a socket that would block to take bytes again:
// the pause between two attempts of a non-blocking send.
void PauseUntilWritable(SOCKET socket);

// Waits for one socket of a client the caller holds a use of. When the
// socket is ready or the rules are guarded, a client that a handler released
// during the wait ends it with kGone.
WaitResult WaitForSocket(FtpClient& client, SOCKET socket, WaitDirection direction,
                         const WaitRules& rules);

}  // namespace qnf
