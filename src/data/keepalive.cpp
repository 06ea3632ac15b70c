#include "data/keepalive.h"

#include <cstring>

#include "control/control_state.h"
#include "control/protocol.h"
#include "control/protocol_log.h"
#include "event_delivery/suppress_events.h"
#include "frame/deadline.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "net/channel.h"
#include "net/reach.h"
#include "platform/kernel.h"

namespace qnf {
namespace {

constexpr int kNoopReply = 200;

// The reach part when the client keeps its control connection alive.
ReachState* Keeping(FtpClient* client) {
    if (client == nullptr || client->reachPart == nullptr) return nullptr;
    return client->reachPart->keepAliveSeconds != 0 ? client->reachPart : nullptr;
}

std::uint32_t MillisUntilDue(const ReachState& reach) {
    std::uint32_t since = platform::TickCount() - reach.keepAliveSince;
    std::uint32_t interval = reach.keepAliveSeconds * 1000;
    return since < interval ? interval - since : 0;
}

}  // namespace

void ArmKeepAlive(HCLIENT hClient) {
    if (ReachState* reach = Keeping(GetClientRecord(hClient))) {
        reach->keepAliveSince = platform::TickCount();
        reach->noopsUnanswered = 0;
    }
}

int KeepControlAlive(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    ReachState* reach = Keeping(client);
    if (reach == nullptr || client->dataSocket == -1 || client->controlSocket == -1) return 1;
    if (MillisUntilDue(*reach) > 0) return 1;
    reach->keepAliveSince = platform::TickCount();
    // Only sent here; the replies are read with the transfer's final one.
    static const char kNoop[] = "NOOP\r\n";
    const int length = sizeof kNoop - 1;
    if (ChannelSend(*client, kControlChannel, kNoop, length) != length) return 0;
    LogCommandLine(hClient, kNoop, length, false);
    if ((client = GetClientRecord(hClient)) == nullptr) return 0;
    ++client->reachPart->noopsUnanswered;
    return 1;
}

WaitResult WaitForDataKeepingAlive(HCLIENT hClient, WaitDirection direction) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return WaitResult::kGone;
    if (Keeping(client) == nullptr) return ChannelWait(*client, kDataChannel, direction);
    const Deadline deadline = Deadline::FromTimeout(client->timeout, ZeroMeans::kNoLimit);
    for (;;) {
        KeepControlAlive(hClient);
        client = GetClientRecord(hClient);
        if (client == nullptr) return WaitResult::kGone;
        ReachState* reach = Keeping(client);
        if (reach == nullptr) return ChannelWait(*client, kDataChannel, direction);
        // Until the next NOOP is due, or the time-out ends, whichever is first.
        WaitRules rules = direction == WaitDirection::kRead ? kDataReadWait : kDataWriteWait;
        std::uint32_t seconds = (MillisUntilDue(*reach) + 999) / 1000;
        if (seconds == 0) seconds = 1;
        if (deadline.Limited()) {
            std::uint32_t left = deadline.RemainingSeconds();
            if (left == 0) {
                SetLastError(rules.timeoutError);
                return WaitResult::kTimedOut;
            }
            if (left < seconds) seconds = left;
        }
        rules.fixedSeconds = seconds;
        WaitResult waited =
            WaitForSocket(*client, ChannelSocket(client, kDataChannel), direction, rules);
        if (waited != WaitResult::kTimedOut || deadline.Expired()) return waited;
    }
}

int ReadFinalReply(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    if (client->reachPart == nullptr || client->reachPart->noopsUnanswered == 0)
        return ReadReply(hClient);
    // Servers answer in order, but some answer a NOOP at once, during the
    // transfer, and others only after it: a 200 while NOOPs are unanswered
    // is taken for one of theirs, anything else is the final reply.
    int final = 0;
    for (;;) {
        client->replyPending = 1;
        int code = ReadReply(hClient);
        if ((client = GetClientRecord(hClient)) == nullptr) return FTP_ERROR;
        std::uint32_t& unanswered = client->reachPart->noopsUnanswered;
        if (code != kNoopReply || unanswered == 0) {
            final = code;
            break;
        }
        --unanswered;
    }
    if (final == FTP_ERROR || client->reachPart->noopsUnanswered == 0) {
        // After a failure the caller brings the connection back in step.
        client->reachPart->noopsUnanswered = 0;
        return final;
    }
    // The rest come after the final reply, which stays the last reply.
    ControlState saved = ControlView(client);
    bool inStep = true;
    WithEventsSuppressed(hClient, [&] {
        for (;;) {
            FtpClient* c = GetClientRecord(hClient);
            if (c == nullptr || c->reachPart->noopsUnanswered == 0) return;
            c->replyPending = 1;
            int code = ReadReply(hClient);
            if ((c = GetClientRecord(hClient)) == nullptr) return;
            if (code != kNoopReply) {
                inStep = false;
                return;
            }
            --c->reachPart->noopsUnanswered;
        }
    });
    if ((client = GetClientRecord(hClient)) == nullptr) return FTP_ERROR;
    if (ControlState* control = ControlOf(client)) {
        control->lastReplyCode = saved.lastReplyCode;
        std::memcpy(control->replyText, saved.replyText, sizeof control->replyText);
    }
    if (!inStep) {
        // Whatever came instead is not ours: the next command starts afresh.
        client->reachPart->noopsUnanswered = 0;
        client->outOfStep = 1;
    }
    return final;
}

void ForgetKeepAlive(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client != nullptr && client->reachPart != nullptr) client->reachPart->noopsUnanswered = 0;
}

}  // namespace qnf
