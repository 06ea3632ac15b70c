#include "net/wait.h"

#include "frame/errors.h"
#include "frame/handles.h"
#include "net/sockets.h"

namespace qnf {

void PauseUntilWritable(SOCKET socket) {
    ws::fd_set set;
    ws::FD_ZERO_(&set);
    ws::FD_SET_(socket, &set);
    timeval pause{0, 10000};
    net::select(64, nullptr, &set, nullptr, &pause);
}

WaitResult WaitForSocket(FtpClient& client, SOCKET socket, WaitDirection direction,
                         const WaitRules& rules) {
    std::uint32_t seconds =
        rules.fixedSeconds ? rules.fixedSeconds : TimeoutSeconds(client.timeout, rules.zero);
    timeval limit{};
    limit.tv_sec = static_cast<decltype(limit.tv_sec)>(seconds);
    const timeval* limitOrNone = seconds != 0 ? &limit : nullptr;

    if (rules.guarded) {
        client.blocking = 1;
        if (rules.clearsCanceled) client.canceled = 0;
    }

    ws::fd_set set, failed;
    ws::FD_ZERO_(&set);
    ws::FD_SET_(socket, &set);
    ws::FD_ZERO_(&failed);
    ws::FD_SET_(socket, &failed);
    bool reading = direction == WaitDirection::kRead;
    bool connecting = direction == WaitDirection::kConnect;
    int result = net::select(64, reading ? &set : nullptr, reading ? nullptr : &set,
                             connecting ? &failed : nullptr, limitOrNone);

    if (rules.guarded) {
        if (ClientGone(client)) return WaitResult::kGone;
        client.blocking = 0;
        if (client.canceled) {
            SetLastError(ERROR_FTP_CANCELED);
            return WaitResult::kCanceled;
        }
    }

    // A socket counts once for each set it is ready in.
    if (result > 0) return ClientGone(client) ? WaitResult::kGone : WaitResult::kReady;
    if (result == 0) {
        SetLastError(rules.timeoutError);
        return WaitResult::kTimedOut;
    }
    bool blocked = rules.guarded && net::WSAGetLastError() == ws::WSAEINPROGRESS;
    SetLastError(blocked ? ERROR_FTP_BLOCKED : rules.failureError);
    return WaitResult::kFailed;
}

}  // namespace qnf
