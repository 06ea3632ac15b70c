// ReadReply, FtpGetResultCode and FtpGetResultString: reading one complete reply.
#include <cstdint>
#include <cstring>

#include "control/control_io.h"
#include "control/control_state.h"
#include "control/protocol.h"
#include "control/protocol_log.h"
#include "control/reply_parser.h"
#include "control/reply_table.h"
#include "event_delivery/raise_event.h"
#include "frame/deadline.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"
#include "net/sockets.h"

namespace qnf {
namespace {

// Each wait has the time-out, but a server could keep one reply going for
// ever, a line now and then. A whole reply gets at most ten time-outs and a
// million lines: a STAT listing of a huge directory over a slow link still
// fits, a reply that never ends does not.
constexpr std::uint32_t kTimeoutsPerReply = 10;
constexpr std::uint32_t kMostReplyLines = 1000000;

enum class ReadOutcome { kDone, kFailed, kCutOff, kGone };

// Reads bytes into the parser until the reply ends. The text is built in
// the caller's buffer, not in the record, which a handler may free.
ReadOutcome CollectReply(FtpClient& client, ReplyParser& parser) {
    const Deadline deadline =
        Deadline::FromTimeout(client.timeout, ZeroMeans::kDefaultTimeout, kTimeoutsPerReply);
    std::uint32_t lines = 0;
    char chunk[4096];
    ReplyLineLog log(client.handle);
    for (;;) {
        int n = ReceiveControlBytes(client, chunk, sizeof chunk);
        if (n <= 0) {
            if (ClientGone(client)) return ReadOutcome::kGone;
            // A wait that gave up (timed out, canceled, or interrupted by
            // FtpCancel) leaves the reply on its way, where the next command
            // would take it for its own.
            DWORD error = GetLastError();
            bool late = error == ERROR_FTP_TIMEOUT || error == ERROR_FTP_CANCELED ||
                        net::WSAGetLastError() == ws::WSAEINTR;
            return late ? ReadOutcome::kCutOff : ReadOutcome::kFailed;
        }
        log.Feed(chunk, n);
        // The protocol log's callback may have released the client.
        if (ClientGone(client)) return ReadOutcome::kGone;
        for (int i = 0; i < n; ++i) {
            switch (parser.Feed(chunk[i])) {
                case ReplyParser::Status::kMore:
                    break;
                case ReplyParser::Status::kDone:
                    return ReadOutcome::kDone;
                case ReplyParser::Status::kBadHeader:
                    SetLastError(ERROR_FTP_RESYNC);
                    return ReadOutcome::kFailed;
            }
            if (chunk[i] == '\n') ++lines;
        }
        if (lines >= kMostReplyLines || deadline.Expired()) {
            SetLastError(ERROR_FTP_TIMEOUT);
            return ReadOutcome::kCutOff;
        }
    }
}

}  // namespace

int ReadReply(HCLIENT hClient, const char** replyText) {
    if (replyText != nullptr) *replyText = "";
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    ControlState* control = ControlOf(client);
    if (control == nullptr) return FTP_ERROR;
    // The part goes only with the record, which the caller's use keeps.
    if (replyText != nullptr) *replyText = control->replyText;
    if (!client->replyPending) return control->lastReplyCode;
    client->replyPending = 0;

    char text[kReplyWidth];
    ReplyParser parser(text, sizeof text);
    ReadOutcome outcome = CollectReply(*client, parser);
    if (outcome == ReadOutcome::kGone) return FTP_ERROR;
    // Released by another thread since the reply came in (the record itself
    // lives on until this call ends, but the handle is gone).
    if (ClientGone(*client)) return FTP_ERROR;
    // The reply, or the rest of it, is still coming: the next command
    // resynchronises.
    if (outcome == ReadOutcome::kCutOff) client->outOfStep = 1;
    if (parser.HeaderComplete()) {
        // The header alone sets the code; the text so far replaces the old.
        control->lastReplyCode = parser.Code();
        parser.Terminate();
        std::memcpy(control->replyText, text, std::strlen(text) + 1);
    }
    if (outcome != ReadOutcome::kDone) return FTP_ERROR;

    int code = parser.Code();
    DWORD error = ReplyError(code);
    RaiseEvent(hClient, FTP_EVENT_COMMAND, error);
    if (error != ERROR_FTP_NONE) {
        SetLastError(error);
        return FTP_ERROR;
    }
    return code;
}

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpGetResultCode(HCLIENT hClient) {
    ClientUse use(hClient);
    return ReadReply(hClient);
}

QNFAPI INT FtpGetResultStringA(HCLIENT hClient, LPSTR lpszMessage, INT cbMessage) {
    ClientUse use(hClient);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    if (lpszMessage == nullptr || cbMessage <= 0) return FailZero(ERROR_FTP_PARAMETER);
    if (client->replyPending) {
        ReadReply(hClient);
        client = GetClientRecord(hClient);
        if (client == nullptr) return 0;
    }
    return static_cast<INT>(
        CopyText(lpszMessage, static_cast<std::size_t>(cbMessage), ControlView(client).replyText));
}

QNFAPI INT FtpGetResultStringW(HCLIENT hClient, LPWSTR lpszMessage, INT cbMessage) {
    ClientUse use(hClient);
    if (lpszMessage == nullptr || cbMessage <= 0) {
        if (GetClientRecord(hClient) == nullptr) return 0;
        return FailZero(ERROR_FTP_PARAMETER);
    }
    NarrowOut narrow(static_cast<std::size_t>(cbMessage));
    INT result = FtpGetResultStringA(hClient, narrow.data(), cbMessage);
    if (result > 0) narrow.CopyTo(lpszMessage, static_cast<std::size_t>(cbMessage));
    return result;
}

}  // extern "C"
