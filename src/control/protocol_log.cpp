#include "control/protocol_log.h"

#include <cstring>
#include <string>

#include "control/control_state.h"
#include "frame/errors.h"
#include "frame/handles.h"

namespace qnf {
namespace {

struct LogTarget {
    FTPPROTOCOLPROC proc = nullptr;
    DWORD_PTR param = 0;
};

thread_local LogTarget threadDefault;

LogTarget TargetOf(HCLIENT hClient) {
    const FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return {};
    const ControlState& control = ControlView(client);
    return {control.protocolLog, control.protocolLogParam};
}

void Hand(HCLIENT hClient, const LogTarget& target, UINT kind, const std::string& text) {
    target.proc(hClient, kind, text.c_str(), target.param);
}

// The target is asked again for every line: a handler run meanwhile may have
// released the client.
void Hand(HCLIENT hClient, UINT kind, const char* line, std::size_t length) {
    LogTarget target = TargetOf(hClient);
    if (target.proc == nullptr) return;
    Hand(hClient, target, kind, std::string(line, length));
}

std::size_t WithoutLineEnd(const char* line, std::size_t length) {
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) --length;
    return length;
}

}  // namespace

void SetThreadProtocolLog(FTPPROTOCOLPROC proc, DWORD_PTR param) {
    threadDefault = {proc, proc != nullptr ? param : 0};
}

void AdoptThreadProtocolLog(HCLIENT hClient) {
    if (threadDefault.proc == nullptr) return;
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return;
    ControlState* control = ControlOf(client);
    if (control == nullptr) return;
    control->protocolLog = threadDefault.proc;
    control->protocolLogParam = threadDefault.param;
}

void LogCommandLine(HCLIENT hClient, const char* line, std::size_t length, bool secret) {
    LogTarget target = TargetOf(hClient);
    if (target.proc == nullptr) return;
    std::string text(line, WithoutLineEnd(line, length));
    // A fixed mask: not even the secret's length is shown.
    if (secret) text = text.substr(0, text.find(' ')) + " ****";
    Hand(hClient, target, FTP_PROTOCOL_COMMAND, text);
}

ReplyLineLog::ReplyLineLog(HCLIENT hClient)
    : client_(hClient), enabled_(TargetOf(hClient).proc != nullptr) {}

void ReplyLineLog::Feed(const char* bytes, int count) {
    if (!enabled_) return;
    for (int i = 0; i < count; ++i) {
        if (bytes[i] == '\n') {
            Hand(client_, FTP_PROTOCOL_REPLY, line_, WithoutLineEnd(line_, length_));
            length_ = 0;
        } else if (length_ < kMostLine) {
            line_[length_++] = bytes[i];
        }
    }
}

}  // namespace qnf
