// The one network wait of the library: until a socket is readable or
// writable, bounded by the client's time-out. Each user has its own rules.
#pragma once

#include <cstdint>

#include "qnfcli32.h"

namespace qnf {

enum class WaitDirection { kRead, kWrite };

struct WaitRules {
    bool zeroMeansSixty;         // a time-out of 0 waits 60 s (else: no limit)
    std::uint32_t fixedSeconds;  // non-zero: this limit, whatever the time-out
    bool guarded;                // blocking flag, look-up afterwards, canceled flag
    bool clearsCanceled;         // clears the canceled flag when the wait starts
    DWORD timeoutError;
    bool timeoutEvent;  // raise FTP_EVENT_TIMEOUT when the limit passes
    DWORD failureError;
};

// The users of the wait.
inline constexpr WaitRules kConnectWait{
    true, 0, false, false, ERROR_FTP_CONNECT, false, ERROR_FTP_CONNECT};
inline constexpr WaitRules kCommandSendWait{
    true, 0, false, false, ERROR_FTP_TIMEOUT, false, ERROR_FTP_WRITE};
inline constexpr WaitRules kReplyReadWait{true,          0, false, false, ERROR_FTP_TIMEOUT, false,
                                          ERROR_FTP_READ};
inline constexpr WaitRules kAcceptWait{
    true, 0, false, false, ERROR_FTP_TIMEOUT, false, ERROR_FTP_ACCEPT};
inline constexpr WaitRules kDataReadWait{false,         0, true, false, ERROR_FTP_TIMEOUT, false,
                                         ERROR_FTP_READ};
inline constexpr WaitRules kDataWriteWait{false,          0, true, false, ERROR_FTP_TIMEOUT, false,
                                          ERROR_FTP_WRITE};
inline constexpr WaitRules kDrainWait{false,         1, false, false, ERROR_FTP_TIMEOUT, false,
                                      ERROR_FTP_READ};
inline constexpr WaitRules kHandshakeWait{false,         0, false, false, ERROR_FTP_TIMEOUT, true,
                                          ERROR_FTP_READ};
inline constexpr WaitRules kSecureReadWait{false,         0, true, true, ERROR_FTP_TIMEOUT, true,
                                           ERROR_FTP_READ};
inline constexpr WaitRules kSecureWriteWait{false,          0, true, true, ERROR_FTP_TIMEOUT, true,
                                            ERROR_FTP_WRITE};

// Waits at most 10 ms for a socket that would block to take bytes again:
// the pause between two attempts of a non-blocking send.
void PauseUntilWritable(SOCKET socket);

// Waits for one socket. Returns 1 when it is ready; 0 with the error set
// (and the event raised, where the rules say so) otherwise, including when
// the client was released by a handler that ran during the wait.
int WaitForSocket(HCLIENT hClient, SOCKET socket, WaitDirection direction, const WaitRules& rules);

}  // namespace qnf
