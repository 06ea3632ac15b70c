// The QUIT of a disconnect: said once and waited for briefly, never a reason
// to bring the connection back into step first.
#include "control/goodbye.h"

#include <cstdint>

#include "control/control_io.h"
#include "control/control_state.h"
#include "control/protocol_log.h"
#include "control/reply_parser.h"
#include "control/reply_table.h"
#include "event_delivery/raise_event.h"
#include "frame/handles.h"
#include "net/channel.h"
#include "platform/kernel.h"

namespace qnf {
namespace {

// Reads replies until QUIT's has come, within what is left of `limitMs`.
// After a reply that was cut off, what arrives first may be the rest of it:
// only 221 (or the end of the connection) ends the wait early then.
void AwaitQuitReply(HCLIENT hClient, bool cutOff, std::uint32_t start, std::uint32_t limitMs) {
    char text[kReplyWidth];
    ReplyParser parser(text, sizeof text);
    ReplyLineLog log(hClient);
    for (;;) {
        std::uint32_t spent = platform::TickCount() - start;
        FtpClient* client = GetClientRecord(hClient);
        // Waits take whole seconds: each gets the whole ones left of the
        // bound, and less than one left ends the wait.
        if (client == nullptr || spent + 1000 > limitMs) return;
        client->timeout = (limitMs - spent) / 1000;
        char chunk[512];
        int n = ReceiveControlBytes(*client, chunk, sizeof chunk);
        if (n <= 0) return;  // closed, broken or timed out: the error stays
        log.Feed(chunk, n);
        if (GetClientRecord(hClient) == nullptr) return;
        for (int i = 0; i < n; ++i) {
            ReplyParser::Status status = parser.Feed(chunk[i]);
            if (status == ReplyParser::Status::kBadHeader) return;
            if (status != ReplyParser::Status::kDone) continue;
            if (!cutOff || parser.Code() == 221) {
                RaiseEvent(hClient, FTP_EVENT_COMMAND, ReplyError(parser.Code()));
                return;
            }
            parser = ReplyParser(text, sizeof text);
        }
    }
}

}  // namespace

void SayGoodbye(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr || client->controlSocket == -1 || client->dataSocket != -1) return;
    // Another exchange is under way on this connection (a disconnect from a
    // handler that runs inside it): a QUIT now would become part of it.
    if (client->blocking || client->replyPending) return;
    bool cutOff = client->outOfStep != 0;
    client->outOfStep = 0;
    // What is left of an earlier reply is of no use any more.
    DiscardBufferedBytes(client, kControlChannel);
    const std::uint32_t start = platform::TickCount();
    std::uint32_t seconds = client->timeout != 0 && client->timeout < kQuitReplySeconds
                                ? client->timeout
                                : kQuitReplySeconds;
    client->timeout = seconds;  // the client goes next: nothing to give back
    static const char kQuit[] = "QUIT\r\n";
    // A connection that cannot take the line is broken: it is just closed.
    if (!SendControlLine(*client, kQuit, sizeof kQuit - 1)) return;
    LogCommandLine(hClient, kQuit, sizeof kQuit - 1, false);
    AwaitQuitReply(hClient, cutOff, start, seconds * 1000);
}

}  // namespace qnf
